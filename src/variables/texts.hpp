// Multilingual texts that several variable rows and the code tables share, defined
// once so that every item that shows them reads the same.
#pragma once

#include <string_view>

namespace variables::texts {

inline constexpr std::string_view off = "Off|fr|Arrêt|de|Aus|kt|ofu";
inline constexpr std::string_view on = "On|fr|Marche|de|Ein|kt|onn";
inline constexpr std::string_view no = "No|fr|Non|de|Nein|kt|iie";
inline constexpr std::string_view yes = "Yes|fr|Oui|de|Ja|kt|hai";

inline constexpr std::string_view notUsed = "Not used|fr|Non utilisé|de|Nicht benutzt|kt|misiyou";
inline constexpr std::string_view none = "None|fr|Aucun|de|Keine|kt|nasi";
inline constexpr std::string_view unknown = "Unknown|fr|Inconnu|de|Unbekannt|kt|fumei";
inline constexpr std::string_view special = "Spcl|fr|Spécial|de|Spezial|kt|tokusyu";

// Units. degC reads as entry 32 of the unit table wherever it appears; the other
// unit variables and constant units carry only the kt section, unlike the table.
inline constexpr std::string_view degC = "degC|fr|degC|de|degC|kt|.b.degC.e.";
// Also entry 36 of the unit table, so that unit_mV and the table read the same.
inline constexpr std::string_view millivolts = "mV|kt|.b.mV.e.";
inline constexpr std::string_view milliamperes = "mA|kt|.b.mA.e.";
inline constexpr std::string_view seconds = "s|kt|.b.s.e.";
inline constexpr std::string_view minutes = "min|de|min|kt|.b.min.e.";
inline constexpr std::string_view percent = "%|kt|.b.%.e.";
inline constexpr std::string_view pH = "pH|kt|.b.pH.e.";

}  // namespace variables::texts
