/*
 * Drives an interactive text browser over a description's menus. Each screen is composed from the
 * menu's computed attributes, the values it needs are read through the MenuServices, and the
 * user's lines open submenus, edit values, run methods or save. ObservingKernel records every
 * variable the data model asks for, with the position of the entry being filled, so screen() can
 * fetch those values and compose again. fetched_ and unavailable_ cache what was read and what
 * could not be; an edit, a method run or "r" clears them.
 */
#include "console/menu_browser.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <istream>
#include <ostream>

#include "config/write.hpp"
#include "console/terminal_dialog.hpp"
#include "hart/numbers.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/codec.hpp"
#include "refhost/display.hpp"
#include "refhost/interruption.hpp"
#include "refhost/texts.hpp"

namespace refhost {
namespace {

// The browser's own words, one column per language in the order of `languages`.
enum class Phrase {
    // The order of these enumerators is the row order of phrases, and say() indexes the table by
    // their value.
    help,
    readOnly,
    method,
    noValue,
    notAChoice,
    isReadOnly,
    choose,
    newValue,
    newText,
    atMost,
    characters,
    keep,
    outOfRange,
    changed,
    failed,
    unresolved,
    unknownItem,
    conditionReads,
    restUnreadable,
    notShown,
    notValid,
    noMethods,
    helpOffline,
    notAvailable,
    needsDevice,
    written,
    nothingToWrite,
    unsavedEdits,
    quitAgain,
    notANumber,
    // Stays last: its value is the row count of phrases, so a new phrase goes above it, with a row
    // at the same position in the table.
    count,
};

// clang-format off
constexpr std::array<std::array<const char*, 4>, static_cast<std::size_t>(Phrase::count)> phrases{{
    {"number: open or change, ..: back, r: read again, q: quit",
     "numéro : ouvrir ou modifier, .. : retour, r : relire, q : quitter",
     "Nummer: öffnen oder ändern, ..: zurück, r: neu lesen, q: beenden",
     "banngou: hiraku/henkou, ..: modoru, r: saiyomikomi, q: syuuryou"},
    {"read-only", "lecture seule", "nur lesen", "yomitori senyou"},
    {"method", "méthode", "Methode", "mesoddo"},
    {"no value", "pas de valeur", "kein Wert", "atai nasi"},
    {"not a choice", "choix impossible", "keine Auswahl", "sentaku dekimasen"},
    {"is read-only", "est en lecture seule", "ist nur lesbar", "wa yomitori senyou desu"},
    {"Choose", "Choisir", "Auswahl", "sentaku"},
    {"New value", "Nouvelle valeur", "Neuer Wert", "atarasii atai"},
    {"New text", "Nouveau texte", "Neuer Text", "atarasii tekisuto"},
    {"at most", "au plus", "höchstens", "saidai"},
    {"characters", "caractères", "Zeichen", "moji"},
    {"empty line keeps", "ligne vide garde", "leere Zeile behält", "kara gyou de iji"},
    {"out of range", "hors limites", "außerhalb des Bereichs", "hanigai"},
    {"Changed", "Modifié", "Geändert", "henkou"},
    {"failed", "échec", "fehlgeschlagen", "sippai"},
    {"this entry names nothing the description resolves",
     "cette entrée ne désigne rien que la description résout",
     "dieser Eintrag nennt nichts, was die Beschreibung auflöst",
     "kono koumoku wa kaiketu dekinai sansyou desu"},
    {"unknown item", "élément inconnu", "unbekanntes Element", "fumei na koumoku"},
    {"entries here depend on", "des entrées ici dépendent de", "Einträge hier hängen ab von",
     "kokono koumoku no jouken:"},
    {"the rest of this menu cannot be shown", "la suite de ce menu ne peut être affichée",
     "der Rest dieses Menüs kann nicht gezeigt werden", "kono menyu- no nokori wa hyouji dekimasen"},
    {"edit displays are not shown here", "les affichages d'édition ne sont pas montrés ici",
     "Bearbeitungsanzeigen werden hier nicht gezeigt", "henkou hyouji wa koko de wa hyouji sinai"},
    {"which is not valid now", "qui n'est pas valide", "das jetzt nicht gültig ist", "genzai muko"},
    {"methods cannot run here", "les méthodes ne peuvent pas s'exécuter ici", "Methoden können hier nicht laufen",
     "koko de wa mesoddo wo jikkou dekimasen"},
    {"number: open or change, ..: back, w: write the file, q: quit",
     "numéro : ouvrir ou modifier, .. : retour, w : écrire le fichier, q : quitter",
     "Nummer: öffnen oder ändern, ..: zurück, w: Datei schreiben, q: beenden",
     "banngou: hiraku/henkou, ..: modoru, w: fairu ni kakikomi, q: syuuryou"},
    {"not available", "non disponible", "nicht verfügbar", "riyou dekimasen"},
    {"needs the device", "demande l'appareil", "braucht das Gerät", "debaisu ga hituyou"},
    {"Written to", "Écrit dans", "Geschrieben nach", "kakikomi saki"},
    {"no edits to write", "aucune modification à écrire", "keine Änderungen zu schreiben",
     "kakikomu henkou wa arimasen"},
    {"edits not written", "modifications non écrites", "nicht geschriebene Änderungen", "mikakikomi no henkou"},
    {"w writes them, q again quits without them", "w les écrit, q encore quitte sans elles",
     "w schreibt sie, noch einmal q beendet ohne sie", "w de kakikomi, mouitido q de hozon sezu syuuryou"},
    {"not a number", "pas un nombre", "keine Zahl", "suuji dewa arimasen"},
}};
// clang-format on

constexpr std::array<std::string_view, 4> languages{"en", "fr", "de", "kt"};

// The column is the language's position in languages, so "de" reads column 2.
std::string say(Phrase phrase, const std::string& language) {
    const auto column = std::find(languages.begin(), languages.end(), language) - languages.begin();
    return phrases[static_cast<std::size_t>(phrase)][static_cast<std::size_t>(column)];
}

// Strips spaces, tabs and carriage returns at both ends, so " 3\r" becomes "3". A line of only
// those characters gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool isNumber(const std::string& text) { return hart::wholeNumber<double>(text).has_value(); }

// The value typed for the variable; what is no number where a number is asked
// for is refused in the user's words rather than with the type's whole range.
Variant numberOrText(const Variable& variable, const std::string& name, const std::string& line, bool isTextual,
                     const std::string& language) {
    // toVariant does the conversion. A numeric field given no number gets the shorter message
    // instead; any other refusal is rethrown unchanged.
    try {
        return toVariant(variable, name, line);
    } catch (const BadInput&) {
        if (!isTextual && !isNumber(line)) {
            throw BadInput(say(Phrase::notANumber, language) + ": " + line);
        }
        throw;
    }
}

// A nullopt from wholeNumber compares unequal to 0U and passes through. "0" also gives nullopt, so
// only 1 and up count: "3" gives 3, while "0" and "x" give nothing.
std::optional<std::size_t> positiveNumber(const std::string& text) {
    const auto number = hart::wholeNumber<std::size_t>(text);
    if (number == 0U) {
        return std::nullopt;
    }
    return number;
}

// nullptr when the variable's type is no VariableType. Every helper below treats that as none of
// its types.
const VariableType* typeOf(const Variable& variable) { return dynamic_cast<const VariableType*>(variable.type.get()); }

// An enumerated or index type counts only when it lists enums, since askValue numbers the choices
// from that list.
bool isEnumeration(const VariableType* type) {
    return type != nullptr && type->typeCode &&
           (*type->typeCode == host::typeEnumerated || *type->typeCode == host::typeIndex) && !type->enums.empty();
}

bool isText(const VariableType* type) {
    return type != nullptr && type->typeCode &&
           (*type->typeCode == host::typeAscii || *type->typeCode == host::typePackedAscii);
}

// Comparing the optional typeCode with a value is false when it is empty, so no separate check is
// needed.
bool isDate(const VariableType* type) { return type != nullptr && type->typeCode == host::typeDate; }

// The variable's first range limit (the component describes one range).
std::optional<Variant> limit(const VariableType* type, std::map<std::int32_t, Variant> VariableType::*limits) {
    if (type == nullptr) {
        return std::nullopt;
    }
    // Key 0 is the first range, and `limits` picks minValues or maxValues, e.g. limit(type,
    // &VariableType::minValues).
    const auto it = (type->*limits).find(0);
    return it == (type->*limits).end() ? std::nullopt : std::optional(it->second);
}

// An absent flag counts as not granted, as does one set to host::False; any other value grants it.
bool granted(const Variable& variable, std::int32_t flag) {
    const auto it = variable.handling.find(flag);
    return it != variable.handling.end() && it->second != host::False;
}

}  // namespace

// Only reply fields of plain reads that are neither constant nor info count as readable. read()
// asks the device for no other name.
DeviceMenuServices::DeviceMenuServices(DeviceSession& device, Device& methodDevice)
    : device_(device), methodDevice_(methodDevice) {
    for (const auto* transaction : device.plainReads()) {
        for (const auto& field : transaction->reply.fields) {
            if (!field.isConstant && !field.info) {
                readable_.insert(field.variable);
            }
        }
    }
}

std::set<std::string> DeviceMenuServices::read(const std::set<std::string>& names) {
    // What no read carries is the host's own (a description default), not the device's.
    std::set<std::string> wanted;
    std::set<std::string> missing;
    // Names outside readable_ are dropped: they are neither read nor reported missing, so the
    // screen shows the host's value for them.
    for (const auto& name : names) {
        if (readable_.contains(name)) {
            wanted.insert(name);
        }
    }
    // All wanted names go into a single readPlan call, and the result into one read.
    device_.read(device_.readPlan(wanted));
    // A refused read leaves what it carries without a value; the screen says so.
    for (const auto& name : wanted) {
        // notGiven after the read names what the device did not deliver; only wanted names are
        // checked.
        if (device_.notGiven().contains(name)) {
            missing.insert(name);
        }
    }
    return missing;
}

// Only the warnings of writeValues reach the screen. Its exceptions propagate to
// MenuBrowser::edit, which prints them.
std::vector<std::string> DeviceMenuServices::write(const std::string& name, const UserValue& value, Dialog& dialog) {
    return writeValues(device_, methodDevice_, dialog, {{name, value}}).warnings;
}

// Qualified because an unqualified call here would find this member function itself.
void DeviceMenuServices::runMethod(const std::string& name, Dialog& dialog) {
    refhost::runMethod(device_.session(), name, dialog, methodDevice_);
}

// Records each variable the data model asks for, then delegates to the real kernel. position is
// the count of entries already filled in the menu being composed, so a condition read before the
// third entry gets 2. With no menu being filled, position stays nullopt.
Ref<host::IDDVariable> ObservingKernel::Variable(const Ref<host::IDDItemRef>& ref) {
    if (ref) {
        std::optional<std::size_t> position;
        if (filling != nullptr) {
            const auto list = std::dynamic_pointer_cast<MenuItemList>(filling->menuItems);
            position = list ? list->entries.size() : 0;
        }
        reads.push_back({ref->Name(), position});
    }
    return kernel_.Variable(ref);
}

MenuBrowser::MenuBrowser(Session& session, MenuServices services, std::string language, std::istream& in,
                         std::ostream& out, Wait wait)
    : session_(session),
      services_(services),
      language_(std::move(language)),
      in_(in),
      out_(out),
      wait_(std::move(wait)),
      kernel_(session.kernel) {
    // An unknown language is refused before any unit relation is computed.
    if (!isLanguage(language_)) {
        throw BadInput("unknown language " + shownText(language_) + ": choose en, fr, de or kt");
    }
    // Each unit relation maps the name of every dependent item to its unit variable. A name found
    // in two relations keeps the later one in model order. screen() and unitOf look names up here.
    for (const auto& item : session.model.items().inOrder()) {
        if (item->ItemRef()->Kind() != host::kindUnitRelation) {
            continue;
        }
        host::Ref<host::IDDUnitRelation> object = session.model.objects().newUnitRelation();
        session.dataModel().ComputeUnitSpecifier(session.kernel, session.model, item->ItemRef()->Name(), object);
        const auto& relation = dynamic_cast<const UnitRelation&>(*object);
        if (!relation.unitVariable || !relation.dependentItems) {
            continue;
        }
        for (const auto& dependent : std::static_pointer_cast<ItemRefList>(relation.dependentItems)->entries) {
            unitVariables_[dependent->Name()] = relation.unitVariable->Name();
        }
    }
}

// Composes, reads what that composition needed, then composes again, since new values can change
// conditions, validity and the entries. Each pass either adds names to fetched_ or moves a
// variable out of unread, and it returns once a pass needs neither.
Screen MenuBrowser::screen(const std::string& menu) {
    for (;;) {
        kernel_.reads.clear();
        // After compose, kernel_.reads holds both the conditions' reads and those made while the
        // entries were described.
        auto composed = compose(menu);
        std::set<std::string> wanted;
        for (const auto& read : kernel_.reads) {
            wanted.insert(read.variable);
        }
        for (const auto& entry : composed.entries) {
            if (entry.kind == ScreenEntry::Kind::variable) {
                wanted.insert(entry.name);
                // A variable's unit variable is fetched with it, so the unit shown beside the
                // value is read too.
                if (const auto unit = unitVariables_.find(entry.name); unit != unitVariables_.end()) {
                    wanted.insert(unit->second);
                }
            }
        }
        // Names read on an earlier pass, or since the caches were last cleared, are not asked for
        // again.
        std::erase_if(wanted, [&](const std::string& name) { return fetched_.contains(name); });
        // An invalid variable is not read: what the component asks of it is the value the host holds
        // (a device refuses to read it, and that refusal must not fail the screen).
        bool heldNow = false;
        for (const auto& name : wanted) {
            if (!isValid(name)) {
                if (auto* variable = knownVariable(name);
                    variable != nullptr && variable->state == ValueState::unread) {
                    variable->state = ValueState::current;
                    heldNow = true;
                }
            }
        }
        std::erase_if(wanted, [&](const std::string& name) { return !isValid(name); });
        // A variable newly marked current forces another pass even with nothing to read, so the
        // composition sees that state.
        if (wanted.empty() && !heldNow) {
            return composed;
        }
        // The missing names go into unavailable_, which shows them as not available and makes them
        // not editable.
        const auto missing = services_.reader.read(wanted);
        fetched_.insert(wanted.begin(), wanted.end());
        unavailable_.insert(missing.begin(), missing.end());
    }
}

// nullptr for a name that is no variable item, so callers can skip it.
Variable* MenuBrowser::knownVariable(const std::string& name) const {
    return session_.model.items().find(name, host::kindVariable) ? &session_.variable(name) : nullptr;
}

// Only host::False counts as invalid; any other result of the validity computation counts as
// valid.
bool MenuBrowser::isValid(const std::string& name) {
    if (!session_.model.items().find(name, host::kindVariable)) {
        return false;
    }
    host::Ref<host::IDDVariable> object = session_.model.objects().newVariable();
    return session_.dataModel().ComputeVarValidity(kernel_, session_.model, name, object) != host::False;
}

Screen MenuBrowser::compose(const std::string& menu) {
    Screen screen{.menu = menu};
    host::Ref<host::IDDMenu> object = session_.model.objects().newMenu();
    const auto& filled = dynamic_cast<const Menu&>(*object);
    std::string failure;
    // While filling is set, ObservingKernel tags each read with an entry position. It is cleared
    // right after, so later reads carry no position.
    kernel_.filling = &filled;
    try {
        // If the computation throws, the entries filled before the failure are still shown, and
        // the failure is noted after them.
        session_.dataModel().ComputeMenuAttrs(kernel_, session_.model, menu, object);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    kernel_.filling = nullptr;
    // Copied now, before the entries are described, so only the menu's own condition reads produce
    // notes.
    const auto conditionReads = kernel_.reads;
    screen.label = languageSection(filled.label.value_or(menu), language_);
    const auto list = std::dynamic_pointer_cast<MenuItemList>(filled.menuItems);
    const auto entries = list ? list->entries : std::vector<Ref<host::IDDMenuItem>>{};
    // Notes for reads made before entry `position` go just above it; the call after the loop
    // places reads made after the last entry.
    for (std::size_t position = 0; position < entries.size(); ++position) {
        addConditionNotes(screen, conditionReads, position);
        const auto& entry = static_cast<const MenuItem&>(*entries[position]);
        if (!entry.itemRef) {
            // An entry whose reference did not resolve becomes a note, so it takes no number.
            screen.entries.push_back({.note = say(Phrase::unresolved, language_)});
            continue;
        }
        const auto name = entry.itemRef->Name();
        const auto kind = entry.itemRef->Kind();
        if (!session_.model.items().find(name, kind)) {
            screen.entries.push_back({.note = say(Phrase::unknownItem, language_) + " " + shownText(name)});
            continue;
        }
        // A read-only qualifier counts unless its value is host::False; it only makes the entry
        // not editable.
        const bool readOnly = std::any_of(entry.qualifiers.begin(), entry.qualifiers.end(), [](const auto& q) {
            return q.first == host::qualifierReadOnly && q.second != host::False;
        });
        std::optional<ScreenEntry> shown;
        try {
            if (kind == host::kindMenu) {
                shown = ScreenEntry{.kind = ScreenEntry::Kind::menu, .name = name, .label = menuLabel(name)};
            } else if (kind == host::kindVariable) {
                shown = variableEntry(name, readOnly);
            } else if (kind == host::kindMethod) {
                shown = methodEntry(name);
            } else {
                shown = ScreenEntry{.note = say(Phrase::notShown, language_) + ": " + shownText(name)};
            }
        } catch (const std::exception& error) {
            // A failure while describing one entry becomes a note in its place, and the other
            // entries still show.
            shown = ScreenEntry{.note = shownText(name) + ": " + error.what()};
        }
        // variableEntry and methodEntry give nullopt for invalid items, which are left out of the
        // screen and its numbering.
        if (shown) {
            screen.entries.push_back(std::move(*shown));
        }
    }
    addConditionNotes(screen, conditionReads, entries.size());
    if (!failure.empty()) {
        screen.entries.push_back({.note = say(Phrase::restUnreadable, language_) + ": " + failure});
    }
    return screen;
}

void MenuBrowser::addConditionNotes(Screen& screen, const std::vector<ObservingKernel::Read>& reads,
                                    std::size_t position) {
    std::set<std::string> noted;
    for (const auto& read : reads) {
        // Each variable is noted once per position. It is noted only when it is no variable item,
        // could not be read, or is invalid now.
        if (read.position != position || noted.contains(read.variable)) {
            continue;
        }
        const auto item = session_.model.items().find(read.variable, host::kindVariable);
        const bool usable = item && !unavailable_.contains(read.variable) && isValid(read.variable);
        if (!usable) {
            noted.insert(read.variable);
            screen.entries.push_back({.note = say(Phrase::conditionReads, language_) + " " + read.variable + ", " +
                                              say(Phrase::notValid, language_)});
        }
    }
}

// Computes the variable's attributes afresh and gives the result the session's current value,
// which is the value displayed.
std::shared_ptr<Variable> MenuBrowser::described(const std::string& name) {
    host::Ref<host::IDDVariable> object = session_.model.objects().newVariable();
    session_.dataModel().ComputeVarAttrs(kernel_, session_.model, name, object);
    auto variable = std::dynamic_pointer_cast<Variable>(object);
    variable->value = session_.variable(name).value;
    return variable;
}

std::optional<ScreenEntry> MenuBrowser::variableEntry(const std::string& name, bool readOnly) {
    const auto object = described(name);
    const auto& variable = *object;
    // Validity counts as true when the description gives none.
    if (variable.validity.value_or(host::True) == host::False) {
        return std::nullopt;
    }
    const bool available = !unavailable_.contains(name);
    // An entry is editable only with a writer service, no read-only qualifier, the write handling
    // granted, and a value that could be read.
    return ScreenEntry{
        .kind = ScreenEntry::Kind::variable,
        .name = name,
        .label = languageSection(variable.label.value_or(name), language_),
        .value = available ? secretOrShown(name, variable, variable.value)
                           : "(" + say(Phrase::notAvailable, language_) + ")",
        .unit = unitOf(variable, name),
        .editable = services_.writer != nullptr && !readOnly && granted(variable, host::handlingWrite) && available};
}

// Attributes are computed first, then validity on the same object; an invalid method is left out.
std::optional<ScreenEntry> MenuBrowser::methodEntry(const std::string& name) {
    host::Ref<host::IDDMethod> object = session_.model.objects().newMethod();
    auto& dataModel = session_.dataModel();
    dataModel.ComputeMethodAttrs(kernel_, session_.model, name, object);
    if (dataModel.ComputeMethodValidity(kernel_, session_.model, name, object) == host::False) {
        return std::nullopt;
    }
    const auto& method = dynamic_cast<const Method&>(*object);
    return ScreenEntry{.kind = ScreenEntry::Kind::method,
                       .name = name,
                       .label = languageSection(method.label.value_or(name), language_)};
}

std::string MenuBrowser::menuLabel(const std::string& name) {
    host::Ref<host::IDDMenu> object = session_.model.objects().newMenu();
    const auto* filling = kernel_.filling;
    kernel_.filling = nullptr;  // the submenu's own conditions decide nothing on this screen
    try {
        session_.dataModel().ComputeMenuAttrs(kernel_, session_.model, name, object);
    } catch (const std::exception&) {
        // Its label is written before any entry; the failure shows when the submenu opens.
    }
    // Restored so the caller finds filling as it left it.
    kernel_.filling = filling;
    return languageSection(dynamic_cast<const Menu&>(*object).label.value_or(name), language_);
}

std::string MenuBrowser::secretOrShown(const std::string& name, const Variable& variable, const Variant& value) const {
    // A screen shows that a secret has a value, never which.
    return isSecret(name) && !value.isEmpty() ? std::string(maskedValue) : valueShown(variable, value);
}

// Tried in order: no value, the enumeration's text, the descriptions of set bits, a date as
// written, then the general display.
std::string MenuBrowser::valueShown(const Variable& variable, const Variant& value) const {
    if (value.isEmpty()) {
        return "(" + say(Phrase::noValue, language_) + ")";
    }
    if (auto entry = entryText(variable, value, language_); !entry.empty()) {
        return entry;
    }
    const auto* type = typeOf(variable);
    const auto number = value.number();
    if (type != nullptr && number && value.isInteger()) {
        std::string bits;
        for (const auto& [mask, entry] : type->bitEnums) {
            const auto& bit = static_cast<const BitEnumValue&>(*entry);
            // A value of 5, with masks 1 and 4 described as A and C, shows as the value's text
            // followed by "(A, C)". Set bits without a description are skipped.
            if ((static_cast<std::int32_t>(*number) & mask) != 0 && bit.description) {
                bits += (bits.empty() ? "" : ", ") + languageSection(*bit.description, language_);
            }
        }
        if (!bits.empty()) {
            return valueText(value) + " (" + bits + ")";
        }
    }
    if (isDate(type) && value.holds<std::string>()) {
        return value.get<std::string>();  // quotes mark a text, and a date is none
    }
    return displayedValue(variable, value);
}

// A unit relation wins over a constant unit. A unit variable without a value shows no unit at all.
std::string MenuBrowser::unitOf(const Variable& variable, const std::string& name) {
    if (const auto unit = unitVariables_.find(name); unit != unitVariables_.end()) {
        const auto unitVariable = described(unit->second);
        return unitVariable->value.isEmpty() ? std::string() : valueShown(*unitVariable, unitVariable->value);
    }
    return variable.constantUnit ? languageSection(*variable.constantUnit, language_) : std::string();
}

void MenuBrowser::draw(const Screen& screen) {
    // The underline is as long as the label in bytes, with at least one dash for an empty label.
    out_ << "\n" << screen.label << "\n" << std::string(std::max<std::size_t>(screen.label.size(), 1), '-') << "\n";
    std::size_t number = 0;
    for (const auto& entry : screen.entries) {
        if (entry.kind == ScreenEntry::Kind::note) {
            out_ << "      ! " << entry.note << "\n";
            continue;
        }
        // Notes are not numbered, so the numbers count only the entries run() can choose, in the
        // same order.
        const auto shownNumber = std::to_string(++number);
        // Numbers are right-aligned in three columns ("  7", " 12", "123"); wider numbers are
        // written without padding.
        out_ << std::string(shownNumber.size() < 3 ? 3 - shownNumber.size() : 0, ' ') << shownNumber << "  "
             << entry.label;
        if (entry.kind == ScreenEntry::Kind::menu) {
            out_ << " >";
        } else if (entry.kind == ScreenEntry::Kind::method) {
            out_ << " (" << say(Phrase::method, language_) << ")";
            // Methods are listed even without a method service, marked as needing the device.
            if (services_.methods == nullptr) {
                out_ << "  [" << say(Phrase::needsDevice, language_) << "]";
            }
        } else {
            out_ << ": " << entry.value << (entry.unit.empty() ? "" : " " + entry.unit);
            if (!entry.editable) {
                out_ << "  [" << say(Phrase::readOnly, language_) << "]";
            }
        }
        out_ << "\n";
    }
    // With a store, the help offers w for writing the file instead of r.
    out_ << say(services_.store != nullptr ? Phrase::helpOffline : Phrase::help, language_) << "\n";
}

// A stop is checked before the prompt, and again after getline fails, so a stop asked for during
// the read is acted on before nullopt reports end of input.
std::optional<std::string> MenuBrowser::nextLine(const std::string& prompt) {
    stopPoint();
    out_ << prompt << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
        out_ << "\n";
        stopPoint();  // a signal broke into the read
        return std::nullopt;
    }
    return trimmed(line);
}

// path is the stack of open menus. The screen is composed anew on every pass, so every line, even
// an empty one, redraws with current values.
void MenuBrowser::run(const std::string& rootMenu) {
    std::vector<std::string> path{rootMenu};
    bool warnedOfUnsaved = false;
    for (;;) {
        const auto shown = screen(path.back());
        draw(shown);
        const auto line = nextLine("> ");
        // At end of input, unsaved edits are listed without advice and the browser leaves.
        if (!line) {
            noteUnsaved("");
            return;
        }
        if (*line == "q") {
            // Unsaved edits make the first q a question; the second leaves them.
            if (!warnedOfUnsaved && noteUnsaved(say(Phrase::quitAgain, language_))) {
                warnedOfUnsaved = true;
                continue;
            }
            return;
        }
        // Any other line resets the warning, so only two q in a row leave with unsaved edits.
        warnedOfUnsaved = false;
        if (line->empty()) {
            continue;
        }
        // Without a store, "w" falls through to the number check and is refused as not a choice.
        if (*line == "w" && services_.store != nullptr) {
            save();
            continue;
        }
        if (*line == "..") {
            // The root menu is never popped; ".." there only redraws.
            if (path.size() > 1) {
                path.pop_back();
            }
            continue;
        }
        if (*line == "r") {
            // Clearing both caches makes the next screen read everything it shows again.
            fetched_.clear();
            unavailable_.clear();
            continue;
        }
        // Built like draw's numbering, from the entries that are not notes in their order, so
        // number n picks choices[n - 1].
        std::vector<const ScreenEntry*> choices;
        for (const auto& entry : shown.entries) {
            if (entry.kind != ScreenEntry::Kind::note) {
                choices.push_back(&entry);
            }
        }
        const auto number = positiveNumber(*line);
        // With four choices, "5", "0" and "x" are all refused.
        if (!number || *number > choices.size()) {
            out_ << say(Phrase::notAChoice, language_) << ": " << *line << "\n";
            continue;
        }
        const auto& chosen = *choices[*number - 1];
        bool inputGoesOn = true;
        if (chosen.kind == ScreenEntry::Kind::menu) {
            path.push_back(chosen.name);
        } else if (chosen.kind == ScreenEntry::Kind::method) {
            inputGoesOn = runMethod(chosen.name);
        } else if (chosen.editable) {
            inputGoesOn = edit(chosen);
        } else {
            out_ << chosen.label << " " << say(Phrase::isReadOnly, language_) << "\n";
        }
        // False only when the input stream failed during a method or an edit; the browser then
        // ends as it does at end of input.
        if (!inputGoesOn) {
            noteUnsaved("");
            return;
        }
    }
}

// True only with a store that has unsaved names; run() uses this to decide whether q must be typed
// twice.
bool MenuBrowser::noteUnsaved(const std::string& advice) {
    if (services_.store == nullptr) {
        return false;
    }
    const auto names = services_.store->unsaved();
    if (names.empty()) {
        return false;
    }
    std::string listed;
    for (const auto& name : names) {
        listed += (listed.empty() ? "" : ", ") + name;
    }
    out_ << say(Phrase::unsavedEdits, language_) << ": " << listed << (advice.empty() ? "" : "; " + advice) << "\n";
    return true;
}

// A failure of the store's save is printed, and the browser goes on.
void MenuBrowser::save() {
    if (services_.store->unsaved().empty()) {
        out_ << say(Phrase::nothingToWrite, language_) << "\n";
        return;
    }
    try {
        const auto where = services_.store->save();
        out_ << say(Phrase::written, language_) << " " << where << "\n";
    } catch (const std::exception& error) {
        out_ << say(Phrase::failed, language_) << ": " << error.what() << "\n";
    }
}

// Holds the current value of every variable item by name. It is taken before a method or edit, so
// showChanges can compare against it.
std::map<std::string, Variant> MenuBrowser::snapshot() const {
    std::map<std::string, Variant> values;
    for (const auto& item : session_.model.items().inOrder()) {
        if (const auto variable = std::dynamic_pointer_cast<Variable>(item->VariableView())) {
            values.emplace(item->ItemRef()->Name(), variable->value);
        }
    }
    return values;
}

void MenuBrowser::showChanges(const std::map<std::string, Variant>& before) {
    bool headed = false;
    for (const auto& [name, value] : snapshot()) {
        const auto old = before.find(name);
        // Names absent from the earlier snapshot are skipped, as are values that did not change.
        if (old == before.end() || old->second == value) {
            continue;
        }
        if (!headed) {
            out_ << say(Phrase::changed, language_) << ":\n";
            headed = true;
        }
        const auto variable = described(name);
        // Both sides go through secretOrShown, so a changed secret shows only that it has a value.
        out_ << "  " << languageSection(variable->label.value_or(name), language_) << ": "
             << secretOrShown(name, *variable, old->second) << " -> " << secretOrShown(name, *variable, value) << "\n";
    }
}

bool MenuBrowser::runMethod(const std::string& name) {
    // Without a method service, a note is printed and the session continues.
    if (services_.methods == nullptr) {
        out_ << say(Phrase::noMethods, language_) << "\n";
        return true;
    }
    const auto before = snapshot();
    TerminalDialog dialog(session_, in_, out_, wait_);
    try {
        services_.methods->runMethod(name, dialog);
    } catch (const Interrupted&) {
        throw;  // the session ends; the method has put back what it could
    } catch (const std::exception& error) {
        out_ << name << ": " << say(Phrase::failed, language_) << ": " << error.what() << "\n";
    }
    // The method may have changed anything in the device: what the screen shows is read anew.
    fetched_.clear();
    unavailable_.clear();
    showChanges(before);
    // False once the input stream has failed, such as at end of input inside a method's dialog;
    // run() then returns.
    return static_cast<bool>(in_);
}

bool MenuBrowser::edit(const ScreenEntry& entry) {
    const auto before = snapshot();
    // What fails in an edit, the question included, is said on this screen; the session goes on.
    try {
        const auto answer = askValue(entry.name);
        if (answer.endOfInput) {
            return false;
        }
        // An empty line keeps the value: nothing is written and the caches stay as they were.
        if (!answer.value) {
            return true;
        }
        TerminalDialog dialog(session_, in_, out_, wait_);
        // Each note the writer returns is printed under the edit; nothing is written back to the
        // screen's entry itself.
        for (const auto& note : services_.writer->write(entry.name, *answer.value, dialog)) {
            out_ << "  ! " << note << "\n";
        }
    } catch (const Interrupted&) {
        throw;
    } catch (const std::exception& error) {
        out_ << entry.label << ": " << say(Phrase::failed, language_) << ": " << error.what() << "\n";
    }
    // The edit's methods, a restart of the device (a new mode) or what the relations name may have changed
    // anything the screen shows: it is read anew, as after a method.
    fetched_.clear();
    unavailable_.clear();
    showChanges(before);
    return static_cast<bool>(in_);
}

// Asks until a line is accepted, the line is empty or input ends. Each refusal is printed and the
// question asked again. Only BadInput is caught here; other failures reach edit().
MenuBrowser::Answer MenuBrowser::askValue(const std::string& name) {
    const auto object = described(name);
    const auto& variable = *object;
    const auto* type = typeOf(variable);
    const auto label = languageSection(variable.label.value_or(name), language_);
    const auto keep = " (" + say(Phrase::keep, language_) + " " + secretOrShown(name, variable, variable.value) + ")";
    for (;;) {
        std::string question;
        if (isEnumeration(type)) {
            out_ << label << ":\n";
            // Choices are numbered from 1 and right-aligned: choice 9 prints as "  9" and choice
            // 10 as " 10".
            for (std::size_t index = 0; index < type->enums.size(); ++index) {
                out_ << std::string(index < 9 ? 2 : 1, ' ') << index + 1 << "  "
                     << languageSection(type->enums[index].second->get_Description(), language_) << "\n";
            }
            question = say(Phrase::choose, language_) + keep + ": ";
        } else if (isText(type)) {
            question = say(Phrase::newText, language_) + " " + label + ", " + say(Phrase::atMost, language_) + " " +
                       std::to_string(type->size.value_or(0)) + " " + say(Phrase::characters, language_) + keep + ": ";
        } else if (isDate(type)) {
            // The label says it is a date (it mostly is "Date"), the pattern how to write one.
            question = label + ", YYYY-MM-DD" + keep + ": ";
        } else {
            std::string range;
            // A range is shown only when both limits exist, each in the variable's display format.
            if (const auto low = limit(type, &VariableType::minValues), high = limit(type, &VariableType::maxValues);
                low && high) {
                // In the value's own format, so that the range reads as the value does.
                range = " [" + displayedValue(variable, *low) + " .. " + displayedValue(variable, *high) + "]";
            }
            const auto unit = unitOf(variable, name);
            question =
                say(Phrase::newValue, language_) + " " + label + range + (unit.empty() ? "" : " " + unit) + keep + ": ";
        }
        const auto line = nextLine(question);
        if (!line) {
            return {.endOfInput = true};
        }
        if (line->empty()) {
            return {};
        }
        try {
            if (isEnumeration(type)) {
                const auto choice = positiveNumber(*line);
                if (!choice || *choice > type->enums.size()) {
                    throw BadInput(say(Phrase::notAChoice, language_) + ": " + *line);
                }
                // The enumeration's value at that position is passed on, not the typed number:
                // choice 2 sends enums[1].first.
                return {.value = UserValue(nlohmann::json(type->enums[*choice - 1].first))};
            }
            // Dates and texts count as textual, so a failed conversion keeps toVariant's own
            // message.
            const auto value = numberOrText(variable, name, *line, isText(type) || isDate(type), language_);
            const auto low = limit(type, &VariableType::minValues);
            const auto high = limit(type, &VariableType::maxValues);
            const auto number = value.number();
            // The range is checked only where both the value and a limit are numbers; a missing
            // limit leaves that side open.
            if (number && ((low && low->number() && *number < *low->number()) ||
                           (high && high->number() && *number > *high->number()))) {
                throw BadInput(say(Phrase::outOfRange, language_) + ": " + *line);
            }
            // The typed line is handed on, not the converted value; the conversion above only
            // checks it.
            return {.value = UserValue(*line)};
        } catch (const BadInput& error) {
            out_ << error.what() << "\n";
        }
    }
}

}  // namespace refhost
