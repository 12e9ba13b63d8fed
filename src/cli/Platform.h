#pragma once
// What the command line needs from the operating system beyond the serial port: where the
// program and the user's data live, whether a stream is a terminal, who may open a port, and
// whether a file can be written. One implementation file per system.

#include <cstdio>
#include <filesystem>
#include <string>

namespace korrcli {

// The characters that end a folder's name in a path the user typed ("/" everywhere; Windows
// also takes a backslash).
extern const char* const kPathSeparators;

// The folder of the running program; the current folder when it cannot be told.
std::filesystem::path ProgramFolder();

// The per-user folder the program keeps its data in (the log, kept settings), as the system
// names it: $XDG_DATA_HOME/Korrin/KorrBSL or ~/.local/share/Korrin/KorrBSL on Linux,
// %APPDATA%\Korrin\KorrBSL on Windows. Empty when the environment names none.
std::filesystem::path UserDataFolder();

// True when the stream is a terminal a person reads (or, for stdin, types into).
bool IsTerminal(std::FILE* stream);

// The group that owns the port's device node; empty when it cannot be read or the system has
// no such thing.
std::string PortOwningGroup(const std::string& port);

// 0 when the program may create and write files in the folder, else the errno (positive).
int FolderWriteError(const std::filesystem::path& folder);
// 0 when the existing file may be written, else the errno (positive).
int FileWriteError(const std::filesystem::path& file);

}  // namespace korrcli
