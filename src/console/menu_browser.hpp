// The device's menus at a terminal: a screen per menu with its label and its
// numbered entries (submenus, variables with value and unit, methods) as the
// component describes them under the values of the moment, and a loop that
// reads the user's choices from a stream and writes the screens to another,
// so that tests drive it line by line.
//
// Values come from a MenuReader (the device, or a dataset) the first time a
// screen needs them: the variables it shows and those its conditions and
// validities read, and only while they are valid. What the component reads
// while filling a screen is watched through the kernel, so the screen is
// composed again until it needs nothing new.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/device_session.hpp"
#include "refhost/describe.hpp"
#include "refhost/method_run.hpp"
#include "refhost/session.hpp"

namespace refhost {

// Where the values of the menus come from: the device, or a dataset.
class MenuReader {
public:
    virtual ~MenuReader() = default;
    // Brings these variables' values into the session; returns those it has
    // no way to get (they keep what the session holds).
    virtual std::set<std::string> read(const std::set<std::string>& names) = 0;
};

// Where edits go.
class MenuWriter {
public:
    virtual ~MenuWriter() = default;
    // Writes a value the user chose, with the variable's edit methods, and
    // reads back what it affects; BadInput when the value is refused. Returns
    // what the user should know of a write that went through (a warning).
    virtual std::vector<std::string> write(const std::string& name, const UserValue& value, Dialog& dialog) = 0;
};

// Where edits are kept until the user saves them (a dataset file).
class MenuStore {
public:
    virtual ~MenuStore() = default;
    // The variables whose values differ from what was last saved.
    [[nodiscard]] virtual std::vector<std::string> unsaved() const = 0;
    // Saves the values; returns where they went.
    virtual std::string save() = 0;
};

// What runs the methods of the menus and the edit actions.
class MenuMethodRunner {
public:
    virtual ~MenuMethodRunner() = default;
    virtual void runMethod(const std::string& name, Dialog& dialog) = 0;
};

// What the browser may do: read always; without a writer no variable is
// offered for editing, without a method runner no method runs, with a store
// "w" saves the edits and "q" warns of unsaved ones.
struct MenuServices {
    MenuReader& reader;
    MenuWriter* writer = nullptr;
    MenuMethodRunner* methods = nullptr;
    MenuStore* store = nullptr;
};

// The menus on a connected device: values with the fewest plain reads that
// carry them, edits through the write operation, methods run on the device.
class DeviceMenuServices final : public MenuReader, public MenuWriter, public MenuMethodRunner {
public:
    DeviceMenuServices(DeviceSession& device, Device& methodDevice);

    // What a refused read carries is missing; what no plain read carries is the host's own.
    std::set<std::string> read(const std::set<std::string>& names) override;
    std::vector<std::string> write(const std::string& name, const UserValue& value, Dialog& dialog) override;
    void runMethod(const std::string& name, Dialog& dialog) override;

private:
    DeviceSession& device_;
    Device& methodDevice_;
    std::set<std::string> readable_;
};

// The kernel the component reads through while a screen is composed: it
// notes every variable asked for and, while a menu is being filled, how many
// entries the menu held at that moment, so that a note can stand where a
// condition decided.
class ObservingKernel final : public host::IKernel {
public:
    struct Read {
        std::string variable;
        std::optional<std::size_t> position;
    };

    explicit ObservingKernel(Kernel& kernel) : kernel_(kernel) {}

    Ref<host::IDDVariable> Variable(const Ref<host::IDDItemRef>& ref) override;
    Ref<host::IDDItemArray> ItemArray(const Ref<host::IDDItemRef>& ref) override { return kernel_.ItemArray(ref); }
    Ref<host::IDDNamedCollection> Collection(const Ref<host::IDDItemRef>& ref) override {
        return kernel_.Collection(ref);
    }
    Ref<host::IDDItem> Element(const Ref<host::IDDItemArray>& array, const Variant& index) override {
        return kernel_.Element(array, index);
    }
    Ref<host::IDDItem> Member(const Ref<host::IDDNamedCollection>& collection, const Variant& name) override {
        return kernel_.Member(collection, name);
    }

    std::vector<Read> reads;
    const Menu* filling = nullptr;

private:
    Kernel& kernel_;
};

struct ScreenEntry {
    enum class Kind { menu, variable, method, note };
    Kind kind = Kind::note;
    std::string name;   // the item; empty for a note
    std::string label;  // in the screen's language
    std::string value;  // variables: the value as shown, with its entry text
    std::string unit;
    bool editable = false;
    std::string note;  // why the line cannot be used
};

struct Screen {
    std::string menu;
    std::string label;
    std::vector<ScreenEntry> entries;
};

class MenuBrowser {
public:
    // How a method's Delay waits; a test passes one that does not.
    using Wait = std::function<void(std::int32_t seconds)>;

    // `language` is "en", "fr", "de" or "kt"; BadInput otherwise.
    MenuBrowser(Session& session, MenuServices services, std::string language, std::istream& in, std::ostream& out,
                Wait wait);

    // The menu as the component describes it now, its values brought in first.
    Screen screen(const std::string& menu);

    // Shows the menu and follows the user's choices until "q" or the end of the input.
    void run(const std::string& rootMenu);

private:
    // The user's answer to a question: a line, or the end of the input.
    struct Answer {
        std::optional<UserValue> value;  // nothing: the old value stays
        bool endOfInput = false;
    };

    Screen compose(const std::string& menu);
    void addConditionNotes(Screen& screen, const std::vector<ObservingKernel::Read>& reads, std::size_t position);
    std::optional<ScreenEntry> variableEntry(const std::string& name, bool readOnly);
    std::optional<ScreenEntry> methodEntry(const std::string& name);
    std::string menuLabel(const std::string& name);
    bool isValid(const std::string& name);
    // The registered variable of that name; nullptr when the description has none.
    [[nodiscard]] Variable* knownVariable(const std::string& name) const;
    void draw(const Screen& screen);
    // Each returns false when the input ended.
    bool edit(const ScreenEntry& entry);
    bool runMethod(const std::string& name);
    Answer askValue(const std::string& name);
    [[nodiscard]] std::map<std::string, Variant> snapshot() const;
    void showChanges(const std::map<std::string, Variant>& before);
    [[nodiscard]] std::string valueShown(const Variable& variable, const Variant& value) const;
    // As valueShown, with the access code masked.
    [[nodiscard]] std::string secretOrShown(const std::string& name, const Variable& variable,
                                            const Variant& value) const;
    std::string unitOf(const Variable& variable, const std::string& name);
    // A fresh object with the variable's attributes under the values of the
    // moment (a registered one would gather entries call after call) and its value.
    std::shared_ptr<Variable> described(const std::string& name);
    std::optional<std::string> nextLine(const std::string& prompt);
    // Names the edits the store has not saved, with the advice; false when there are none.
    bool noteUnsaved(const std::string& advice);
    void save();

    Session& session_;
    MenuServices services_;
    std::string language_;
    std::istream& in_;
    std::ostream& out_;
    Wait wait_;
    ObservingKernel kernel_;
    std::map<std::string, std::string> unitVariables_;  // variable -> the variable holding its unit
    std::set<std::string> fetched_;                     // asked of the backend since the last "r"
    std::set<std::string> unavailable_;                 // the backend has no way to get them
};

}  // namespace refhost
