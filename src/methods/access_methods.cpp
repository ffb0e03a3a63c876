// The security-locking code: entering the access code, writing the code to
// the device, restoring access after a reset, and the edit actions of
// manu_alarm_enable_code.
#include "access/access_codes.hpp"
#include "methods/bodies.hpp"

namespace methods {
namespace {

std::int16_t unlockCode() { return static_cast<std::int16_t>(core::accessCodes().unlock); }

}  // namespace

void standardMaskSetting(Run& run) {
    run.setAllResponseCodes(continueRun);
    run.setDeviceStatusMask(allStatusBits, continueRun);
    run.setCommStatusMask(commStatusBits, continueRun);
    run.setXmtrCommStatusMask(commStatusBits, continueRun);
    run.setXmtrDeviceStatusMask(allStatusBits, continueRun);
    run.setXmtrAllResponseCodes(continueRun);
}

std::int16_t responseCode(const host::Ref<host::IDDByteArray>& status) {
    return host::use(status, "status array").get_Char(0);
}

void emptyBody(Run& run) { run.begin(); }

void methAccessDevice(Run& run) {
    auto status = run.charArray(3);
    std::int32_t rc = 0;
    std::int32_t iCode = 0;
    run.begin();
    run.inScope({{"status", status}, {"rc", &rc}, {"iCode", &iCode}});

    standardMaskSetting(run);
    rc = run.getLocalVarValue(enterAccessCode, {}, iCode);
    if (rc == 0 && iCode == core::accessCodes().unlock) {
        run.assignInt("manu_alarm_enable_code", unlockCode());
        run.sendTrans(commands::writeMember, accessCodeTransaction, status);
    } else {
        run.acknowledge(wrongAccessCode);
    }
}

void methProtectDevice(Run& run) {
    auto status = run.charArray(3);
    run.begin();

    standardMaskSetting(run);
    run.sendTrans(commands::writeMember, accessCodeTransaction, status);
}

void methAbortReset(Run& run) {
    auto status = run.charArray(3);
    run.begin();

    standardMaskSetting(run);
    run.assignInt("manu_alarm_enable_code", unlockCode());
    run.sendTrans(commands::writeMember, accessCodeTransaction, status);
}

void alarmEnableCodePreEdit(Run& run) {
    run.begin();

    run.vAssign("manu_alarm_enable_code_backup", "manu_alarm_enable_code");
    run.saveValues();
}

// An edit to the lock code is undone: the value from before the edit comes back.
void alarmEnableCodePostEdit(Run& run) {
    run.begin();

    if (run.lVarValue("manu_alarm_enable_code") == core::accessCodes().lock) {
        run.vAssign("manu_alarm_enable_code", "manu_alarm_enable_code_backup");
        run.saveValues();
    }
}

}  // namespace methods
