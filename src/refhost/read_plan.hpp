// Which reads to send for a set of values. The host reads with the
// transactions that send nothing of its own (plain reads); the plan for a set
// of names is the fewest of them whose replies carry every name. The sets are
// small (a screen, a command line, a round of an upload), so the cover is
// exact: a branch on the name with the fewest carriers, cut where it can no
// longer beat the best found.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "refhost/codec.hpp"

namespace refhost {

// The transactions that read without sending host values; of the universal commands only when asked.
std::vector<const DescribedTransaction*> plainReadsOf(const CommandCodec& codec, bool universalOnly);
// The data a transaction's reply carries into variables.
std::set<std::string> carriedVariables(const DescribedTransaction& transaction);

// The fewest of `reads` whose replies carry every name of `wanted` that any
// of them carries; among those, the ones that bring most of `welcome` (values
// likely to be needed later, which then cost no transaction of their own),
// then the fewest bytes on the wire.
std::vector<const DescribedTransaction*> fewestCovering(const std::vector<const DescribedTransaction*>& reads,
                                                        const std::set<std::string>& wanted,
                                                        const std::set<std::string>& welcome = {});

}  // namespace refhost
