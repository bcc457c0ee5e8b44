// Shared pieces of the interrupt services (not for other subsystems).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/services.h"

namespace zx::svc {

// Upper-case hexadecimal without leading zeros ("0" for 0).
std::string hx(uint32_t v);
// A message of the services (owned by the emulator window).
void message(std::string_view text);
// The request of this call: trap address, SS and SP.
TimedWait request_key(const Services& s, TimedWait::Kind kind);
bool same_request(const TimedWait& a, const TimedWait& b);

ServiceResult int10(Services& s);
ServiceResult int13(Services& s);
ServiceResult int15(Services& s);
ServiceResult int16(Services& s);
ServiceResult int17(Services& s);
ServiceResult int1A(Services& s);
void int19(Services& s);
void terminate_program(Services& s);
ServiceResult int21(Services& s);

inline constexpr const char* CRLF = "\r\n";

}  // namespace zx::svc
