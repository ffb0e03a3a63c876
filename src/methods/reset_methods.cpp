// Sensor, general and master reset, the clearing of the configuration-changed
// flag, and the pause after a write of manu_reset_device.
#include "core/access_codes.hpp"
#include "methods/bodies.hpp"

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
    run.sendTrans(145, 404, status);
    do {
        run.send(0, status);
        run.delay(2, pleaseWait);
    } while (run.lastSendResult() == noAnswer);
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

    run.setCommStatusMask(127, 1);
    run.setAllResponseCodes(0);
    run.setDeviceStatusMask(255, 0);
    run.setCommStatusMask(255, 1);
    run.setNoDevice(1);
    run.setXmtrCommStatusMask(127, 1);
    run.setXmtrDeviceStatusMask(255, 0);
    run.setXmtrAllResponseCodes(0);
    run.setXmtrCommStatusMask(255, 1);
    run.setXmtrNoDevice(1);
    run.acknowledge("Perform master reset ?");
    sendAndConfirm(run, 42, status);
}

void resetChangedFlag(Run& run) {
    auto status = run.charArray(3);
    run.begin();
    run.inScope({{"status", status}});

    run.setAllResponseCodes(0);
    run.setDeviceStatusMask(255, 0);
    run.setXmtrDeviceStatusMask(255, 0);
    run.setXmtrAllResponseCodes(0);
    run.acknowledge("Reset changed flag ?");
    sendAndConfirm(run, 38, status);
}

// The host's own reset of the flag: no question and no confirmation.
void resetConfigurationChangedFlag(Run& run) {
    auto status = run.charArray(3);
    run.begin();

    run.setAllResponseCodes(0);
    run.setXmtrAllResponseCodes(0);
    run.setDeviceStatusMask(255, 0);
    run.setXmtrDeviceStatusMask(255, 0);
    run.send(38, status);
    if (responseCode(status) != 0) {
        run.displayResponseStatus(38, responseCode(status));
    }
}

void pauseAfterResetDevice(Run& run) {
    run.begin();

    standardMaskSetting(run);
    run.delay(15,
              "Reset in progress. Some read transactions can have errors now. Please wait!|de|Bitte warten bis "
              "das Gerät resettet wird. Manche Lesetransaktionen können unterbrochen werden");
    run.sendCommandTrans(144, 404);
}

}  // namespace methods
