// The operating mode: writing it to the device and waiting for the device to
// answer again, and the two actions of manu_mode.
#include "methods/bodies.hpp"
#include "methods/catalogue.hpp"

namespace methods {

// The body of meth_manu_mode_pH, meth_manu_mode_ORP_mV and
// meth_manu_mode_ORP_proc: each writes the mode that manu_mode holds.
void setOperatingMode(Run& run) {
    auto status = run.charArray(3);
    run.begin();
    run.inScope({{"status", status}});

    run.addAbortMethod("meth_access_device");
    standardMaskSetting(run);
    run.sendTrans(commands::writeMember, modeTransaction, status);
    do {
        run.send(readUniqueIdentifier, status);
        run.delay(2, pleaseWait);
    } while (run.lastSendResult() == host::sendNoAnswer);
    // Ends through the abort method, which asks for the access code.
    run.processAbort();
}

void manuModeUpdate(Run& run) {
    run.begin();

    switch (run.iVarValue("manu_mode")) {
        case 0:
            run.iAssign("meas_value_units", 59);  // pH
            break;
        case 1:
            run.iAssign("meas_value_units", 36);  // mV
            break;
        case 2:
            run.iAssign("meas_value_units", 57);  // %
            break;
        default:
            break;
    }
    run.saveValues();
}

void manuModePostWrite(Run& run) {
    run.begin();

    run.sendCommandTrans(commands::readMember, modeTransaction);
}

}  // namespace methods
