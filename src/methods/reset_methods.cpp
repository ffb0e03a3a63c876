// Sensor, general and master reset, the clearing of the configuration-changed
// flag, and the pause after a write of manu_reset_device.
#include "access/access_codes.hpp"
#include "methods/bodies.hpp"
#include "methods/catalogue.hpp"

namespace methods {
namespace {

enum class ResetKind { sensor, general };

// The sensor and the general reset differ only in the general reset's
// return to the pH mode before the write.
void resetDevice(Run& run, ResetKind kind) {
    auto status = run.charArray(3);
    std::int32_t rc = 0;
    std::int32_t iCode = 0;
    run.begin();
    run.inScope({{"rc", &rc}, {"iCode", &iCode}});

    rc = run.getLocalVarValue(enterAccessCode, {}, iCode);
    if (rc != 0 || iCode != core::accessCodes().unlock) {
        run.acknowledge(wrongAccessCode);
        return;
    }

    run.inScope({{"status", status}, {"rc", &rc}, {"iCode", &iCode}});
    run.addAbortMethod("meth_abort_reset");
    standardMaskSetting(run);
    if (kind == ResetKind::general) {
        run.assignInt("manu_mode", 0);
    }
    run.sendTrans(commands::writeMember, resetDeviceTransaction, status);
    do {
        run.send(readUniqueIdentifier, status);
        run.delay(2, pleaseWait);
    } while (run.lastSendResult() == host::sendNoAnswer);
    // Ends through the abort method, which unlocks the device again.
    run.processAbort();
}

// Sends a reset command and shows its outcome.
void sendAndConfirm(Run& run, std::int16_t command, host::Ref<host::IDDByteArray>& status) {
    run.send(command, status);
    if (responseCode(status) != 0) {
        run.displayResponseStatus(command, responseCode(status));
    } else {
        run.delay(2, "OK");
    }
}

}  // namespace

void methSensorReset(Run& run) { resetDevice(run, ResetKind::sensor); }
void methGeneralReset(Run& run) { resetDevice(run, ResetKind::general); }

void masterReset(Run& run) {
    auto status = run.charArray(3);
    run.begin();
    run.inScope({{"status", status}});

    run.setCommStatusMask(commStatusBits, abortRun);
    run.setAllResponseCodes(continueRun);
    run.setDeviceStatusMask(allStatusBits, continueRun);
    run.setCommStatusMask(allStatusBits, abortRun);
    run.setNoDevice(abortRun);
    run.setXmtrCommStatusMask(commStatusBits, abortRun);
    run.setXmtrDeviceStatusMask(allStatusBits, continueRun);
    run.setXmtrAllResponseCodes(continueRun);
    run.setXmtrCommStatusMask(allStatusBits, abortRun);
    run.setXmtrNoDevice(abortRun);
    run.acknowledge("Perform master reset ?");
    sendAndConfirm(run, performMasterReset, status);
}

void resetChangedFlag(Run& run) {
    auto status = run.charArray(3);
    run.begin();
    run.inScope({{"status", status}});

    run.setAllResponseCodes(continueRun);
    run.setDeviceStatusMask(allStatusBits, continueRun);
    run.setXmtrDeviceStatusMask(allStatusBits, continueRun);
    run.setXmtrAllResponseCodes(continueRun);
    run.acknowledge("Reset changed flag ?");
    sendAndConfirm(run, resetConfigurationChanged, status);
}

// The host's own reset of the flag: no question and no confirmation.
void resetConfigurationChangedFlag(Run& run) {
    auto status = run.charArray(3);
    run.begin();

    run.setAllResponseCodes(continueRun);
    run.setXmtrAllResponseCodes(continueRun);
    run.setDeviceStatusMask(allStatusBits, continueRun);
    run.setXmtrDeviceStatusMask(allStatusBits, continueRun);
    run.send(resetConfigurationChanged, status);
    if (responseCode(status) != 0) {
        run.displayResponseStatus(resetConfigurationChanged, responseCode(status));
    }
}

void pauseAfterResetDevice(Run& run) {
    run.begin();

    standardMaskSetting(run);
    run.delay(15,
              "Reset in progress. Some read transactions can have errors now. Please wait!|de|Bitte warten bis "
              "das Gerät resettet wird. Manche Lesetransaktionen können unterbrochen werden");
    run.sendCommandTrans(commands::readMember, resetDeviceTransaction);
}

}  // namespace methods
