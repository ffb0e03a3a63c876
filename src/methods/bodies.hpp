// The method bodies, one function per body, and what several bodies share.
#pragma once

#include "commands/record.hpp"
#include "methods/runtime.hpp"

namespace methods {

inline constexpr const char* enterAccessCode = "Please enter device access code!|de|Bitte Zugangscode eingeben!";
inline constexpr const char* wrongAccessCode = "Wrong access code!|de|Falscher Zugangscode!";
inline constexpr const char* pleaseWait = "Please wait|de|Bitte warten";

// Commands the bodies send besides the variable-array reads and writes (commands::readMember, writeMember).
inline constexpr std::int16_t readUniqueIdentifier = 0;
inline constexpr std::int16_t resetConfigurationChanged = 38;
inline constexpr std::int16_t performMasterReset = 42;

// The variable-array transactions the bodies send, named by the variable each carries.
inline constexpr std::int16_t modeTransaction = 258;             // manu_mode
inline constexpr std::int16_t cachedModeTransaction = 264;       // manu_mode_cached
inline constexpr std::int16_t accessCodeTransaction = 393;       // manu_alarm_enable_code
inline constexpr std::int16_t accessCodeCheckTransaction = 394;  // manu_alarm_enable_code_for_check
inline constexpr std::int16_t resetDeviceTransaction = 404;      // manu_reset_device

// The status masks the bodies pass: the seven communication-status bits, and all eight bits.
inline constexpr std::int32_t commStatusBits = 127;
inline constexpr std::int32_t allStatusBits = 255;
// Mask actions: with `continueRun` a condition leaves the run going (the body checks the
// response itself); with `abortRun` it ends the run.
inline constexpr std::int32_t continueRun = host::maskActionContinue;
inline constexpr std::int32_t abortRun = host::maskActionAbort;

// The six mask settings with which the access, download, mode and reset bodies begin.
void standardMaskSetting(Run& run);
// Element 0 of a status array: the response code of the last command sent with it.
std::int16_t responseCode(const host::Ref<host::IDDByteArray>& status);

// Access and locking
void methAccessDevice(Run& run);
void methProtectDevice(Run& run);
void methAbortReset(Run& run);
void alarmEnableCodePreEdit(Run& run);
void alarmEnableCodePostEdit(Run& run);
// Download hooks
void initDownload(Run& run);
void preDownload(Run& run);
void postDownload(Run& run);
// Operating mode
void setOperatingMode(Run& run);
void manuModeUpdate(Run& run);
void manuModePostWrite(Run& run);
// Resets
void methSensorReset(Run& run);
void methGeneralReset(Run& run);
void masterReset(Run& run);
void resetChangedFlag(Run& run);
void resetConfigurationChangedFlag(Run& run);
void pauseAfterResetDevice(Run& run);
// Loop test
void loopTest(Run& run);
void leaveFixedCurrentMode(Run& run);
void returnToNormal(Run& run);
// The post-edit actions that do nothing but obtain their method context.
void emptyBody(Run& run);

}  // namespace methods
