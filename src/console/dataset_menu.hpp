// The menus on a dataset, with no device: the values are the dataset's, an
// edit is checked as a write to the device would be and then kept in the
// host, and the file changes only when the user saves.
//
// A device variable the dataset does not hold is not available: the screens
// say so and it cannot be edited (its description default is no value of
// the device's). What no read command carries is the host's own, as online. An edit runs the variable's pre- and
// post-edit methods, which may change other values of the dataset (the operating mode sets the unit of the primary
// value); a method that needs the device cannot run here, and the edit says so instead of failing. Post-write methods
// and the read-back of the relations belong to a write into the device: the download does them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/dataset.hpp"
#include "console/menu_browser.hpp"
#include "refhost/codec.hpp"

namespace refhost {

class DatasetMenuServices final : public MenuReader, public MenuWriter, public MenuStore {
public:
    // Reads the dataset at `path` (strictly, as readDataset does) and gives
    // its values to the session, which must have no device attached.
    DatasetMenuServices(Session& session, std::string path);

    // The device variables the dataset does not hold are missing.
    std::set<std::string> read(const std::set<std::string>& names) override;
    std::vector<std::string> write(const std::string& name, const UserValue& value, Dialog& dialog) override;

    [[nodiscard]] std::vector<std::string> unsaved() const override;
    std::string save() override;

private:
    Session& session_;
    CommandCodec codec_;
    std::string path_;
    Dataset dataset_;
    std::map<std::string, Variant> saved_;   // the dataset's values as the file holds them
    std::set<std::string> deviceVariables_;  // what some read command carries
};

}  // namespace refhost
