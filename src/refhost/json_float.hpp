// How a FLOAT is spelled in the JSON files the host writes and reads
// (datasets, values files, the simulator's state). JSON has no number for a
// float that is not a number or infinite; those are the texts "NaN",
// "Infinity" and "-Infinity", as JavaScript spells them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace refhost {

// "NaN", "Infinity" or "-Infinity" for a number that is no finite one.
std::string nonFiniteText(double number);

// A FLOAT as a file holds it: a number in float range or one of those three
// texts; nothing for anything else (null, a text, a number beyond float range).
std::optional<float> floatFromJson(const nlohmann::json& value);

}  // namespace refhost
