// The method bodies, one function per body, and what several bodies share.
#pragma once

#include "methods/runtime.hpp"

namespace methods {

inline constexpr const char* enterAccessCode = "Please enter device access code!|de|Bitte Zugangscode eingeben!";
inline constexpr const char* wrongAccessCode = "Wrong access code!|de|Falscher Zugangscode!";
inline constexpr const char* pleaseWait = "Please wait|de|Bitte warten";

// The LastSendResult of a command the device did not answer.
inline constexpr std::int32_t noAnswer = -3;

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
