#pragma once
// The Windows port list: the present devices of the Ports setup class, each with its
// "PortName", friendly name and hardware instance id; a find-all tries COM1 to COM16.

#include "serial/PortSource.h"

namespace korr {

class Win32PortSource final : public PortSource {
  public:
    bool Enumerate(std::vector<PortDevice>& out) override;
    void ProbeNames(std::vector<std::string>& out) override;
    int32_t Probe(const char* name) override;
};

}  // namespace korr
