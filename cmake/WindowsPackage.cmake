# The Windows zip (cpack -G ZIP in build/windows): korrbsl.exe and how to use it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/korrbsl-windows.txt DESTINATION . RENAME README.txt)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME korrbsl)
set(CPACK_PACKAGE_VENDOR "Korrin Devices, Inc")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
