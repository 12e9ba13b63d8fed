#pragma once
// The Windows backend of the port seam: a COM port opened through the device namespace, with
// the driver's queues, line settings (DCB) and time-outs set so that a read returns at once
// with what has arrived, or after 100 ms with nothing.

#include <windows.h>

#include <string>

#include "serial/PortLink.h"

namespace korr {

// "COM3" means \\.\COM3 (which also reaches COM10 and above); a name that already starts
// with \\.\ is used as given.
std::wstring Win32PortPath(const char* name);

class Win32Port final : public PortLink {
  public:
    // Exclusive open for reading and writing of an existing device. 0, or the negated Win32
    // error.
    static int32_t Open(const char* name, std::unique_ptr<PortLink>& out);
    ~Win32Port() override;

    int32_t SetQueueSizes(uint32_t inBytes, uint32_t outBytes) override;
    int32_t ReadLineSettings() override;
    int32_t ApplyLineSettings(uint32_t baud) override;
    int32_t ApplyBaud(uint32_t baud) override;
    int32_t ApplyTimeouts() override;
    int32_t SetDtr(bool on) override;
    int32_t ClearErrors() override;
    int32_t Read(void* dst, size_t capacity) override;
    int32_t Write(const void* src, size_t count) override;
    int32_t DiscardInput() override;
    int32_t Close() override;
    long Handle() const override;

  private:
    explicit Win32Port(HANDLE handle) : handle_(handle) {}
    HANDLE handle_;
    DCB settings_{};
};

}  // namespace korr
