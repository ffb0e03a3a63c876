// Datasets: a device's configuration in a file (format 1), the backup a
// technician keeps and the file that configures a replacement unit.
//
// The writer replaces the file atomically (a temporary file in the same
// folder, then a rename), so an interrupted upload leaves the old file or the
// new one. The reader refuses what it does not fully understand before
// anything uses it: another format, a device of another make or type, an
// unknown variable, a value that does not fit its variable.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "host/variant.hpp"
#include "refhost/session.hpp"

namespace refhost {

inline constexpr int datasetFormat = 1;

// Who the values came from, as command 0 (and 13 for the tag) said.
struct DatasetDevice {
    std::int32_t manufacturerId = 0;
    std::int32_t deviceType = 0;
    std::int32_t deviceId = 0;
    std::int32_t universalRevision = 0;
    std::int32_t transmitterRevision = 0;
    std::int32_t softwareRevision = 0;
    std::string tag;
};

struct Dataset {
    std::string serverName;  // the description's component and version
    std::string version;
    DatasetDevice device;
    std::string uploadedAt;                                     // "2026-12-13T09:41:07Z"
    std::vector<std::pair<std::string, host::Variant>> values;  // as the upload read them
    std::vector<std::string> notRead;
};

nlohmann::ordered_json datasetJson(const Dataset& dataset);

// Replaces `path` with the dataset; throws std::runtime_error "cannot write PATH: why",
// leaving whatever was there before.
void writeDataset(const std::string& path, const Dataset& dataset);

// Reads a dataset against the session's description; throws BadInput naming
// the file and what does not fit.
Dataset readDataset(const std::string& path, const Session& session);
Dataset datasetFrom(const nlohmann::json& document, const std::string& source, const Session& session);

// Whether a JSON document is a dataset rather than a plain object of values.
bool isDataset(const nlohmann::json& document);

// The time now as a dataset writes it.
std::string utcTimestamp();

}  // namespace refhost
