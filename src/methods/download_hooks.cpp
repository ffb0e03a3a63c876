// The hooks that the host runs around a download: refuse a locked device,
// open the lock for the download (and again after a change of the operating
// mode), and write the device's own code back afterwards.
#include "access/access_codes.hpp"
#include "methods/bodies.hpp"

namespace methods {

void initDownload(Run& run) {
    run.begin();

    run.setDeviceStatusMask(allStatusBits, continueRun);
    run.setXmtrAllResponseCodes(continueRun);
    run.sendCommandTrans(commands::readMember, accessCodeCheckTransaction);
    if (run.lVarValue("manu_alarm_enable_code_for_check") == core::accessCodes().lock) {
        run.iAssign("__RIR__abort_process", 1);
        run.saveValues();
    }
}

void preDownload(Run& run) {
    std::int32_t iDevice = 0;
    std::int32_t iDTM = 0;
    run.begin();
    run.inScope({{"iDevice", &iDevice}, {"iDTM", &iDTM}});

    standardMaskSetting(run);
    iDTM = run.iVarValue("manu_mode");
    run.sendCommandTrans(commands::readMember, cachedModeTransaction);
    iDevice = run.iVarValue("manu_mode_cached");
    run.sendCommandTrans(commands::readMember, accessCodeCheckTransaction);
    run.lAssign("manu_alarm_enable_code_backup", run.lVarValue("manu_alarm_enable_code_for_check"));
    run.lAssign("manu_alarm_enable_code_for_check", core::accessCodes().unlock);
    run.saveValues();
    run.sendCommandTrans(commands::writeMember, accessCodeCheckTransaction);
    if (iDevice == iDTM) {
        return;
    }
    run.acknowledge(
        "Oper. mode changes, communication may be interrupted|de|Betriebsart ändert sich, "
        "Kommunikation könnte unterbrochen werden");
    run.sendCommandTrans(commands::writeMember, modeTransaction);
    run.lAssign("manu_alarm_enable_code_for_check", core::accessCodes().unlock);
    run.saveValues();
    run.sendCommandTrans(commands::writeMember, accessCodeCheckTransaction);
}

void postDownload(Run& run) {
    run.begin();

    run.vAssign("manu_alarm_enable_code", "manu_alarm_enable_code_backup");
    run.saveValues();
    run.sendCommandTrans(commands::writeMember, accessCodeTransaction);
}

}  // namespace methods
