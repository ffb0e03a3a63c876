// The device at a glance, as a handheld's first screen shows it: who it is,
// the measurement with its units, the range, the operating mode, whether its
// configuration is open, and every status bit that is set, in the words of
// the description, sorted by what it asks of a technician. Refreshed again
// and again, it reads only what changes.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "device/device_session.hpp"
#include "refhost/display.hpp"
#include "refhost/session.hpp"
#include "refhost/status_severity.hpp"

namespace refhost {

class DeviceStatus {
public:
    // Fails the session to leave unread what the device refuses to read. `language` is that of the
    // labels, units and texts; `url` and `address` name the device in the JSON.
    DeviceStatus(Session& session, DeviceSession& device, std::string language, std::string url, int address);

    // Reads what changed since the last refresh: the measurement and the device status each time, the
    // transmitter status when the device says it has some, the configuration the first time, after a
    // restart or a new change, and every so often.
    void refresh();

    // Format 1 of `ddhost status --json`.
    [[nodiscard]] nlohmann::ordered_json asJson();

    struct Row {
        std::string heading;
        std::string value;
    };
    // Headings and values in the order a screen shows them: tag, identity, measurement, range, mode,
    // access and whether the configuration changed.
    [[nodiscard]] std::vector<Row> rows();
    // Every bit set in the replies of the last refresh, with its text and severity.
    [[nodiscard]] std::vector<SetStatusBit> setBits();

    [[nodiscard]] std::string deviceName() const { return device_.deviceName(); }
    [[nodiscard]] const std::string& url() const { return url_; }
    // Whether a refresh has succeeded: there is something to show.
    [[nodiscard]] bool read() const { return refreshes_ > 0; }

private:
    enum class Access : std::uint8_t { notRead, open, closed, locked };

    [[nodiscard]] bool described(const std::string& name) const;
    [[nodiscard]] std::set<std::string> readable(const std::vector<std::string>& names) const;
    void plan();
    [[nodiscard]] std::vector<std::string> shownNames() const;
    void read(const std::vector<const DescribedTransaction*>& plan);
    [[nodiscard]] std::uint8_t deviceStatus() const;
    [[nodiscard]] std::string label(const std::string& name) const;
    [[nodiscard]] std::string text(const std::string& name) const;
    [[nodiscard]] std::string entryOrHex(const std::string& name, std::int32_t value);
    [[nodiscard]] std::string shownValue(const std::string& name);
    [[nodiscard]] nlohmann::ordered_json modeText();
    [[nodiscard]] Access access() const;
    static std::string accessKey(Access access);
    static std::string accessText(Access access);

    Session& session_;
    DeviceSession& device_;
    std::string language_;
    std::string url_;
    int address_;
    ValueFormatter formatter_;
    std::vector<const DescribedTransaction*> measurementPlan_;
    std::vector<const DescribedTransaction*> configurationPlan_;
    std::vector<const DescribedTransaction*> moreStatusPlan_;
    std::vector<std::string> moreStatusNames_;
    bool connected_ = false;
    bool moreStatusRead_ = false;
    std::uint8_t seenStatus_ = 0;  // every device status bit a reply of this refresh carried
    std::uint8_t lastStatus_ = 0;  // the same of the refresh before
    int refreshes_ = 0;
};

}  // namespace refhost
