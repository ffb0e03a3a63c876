/*
 * Chooses which plain reads to send so that their replies carry a set of variable names.
 * plainReadsOf gathers the candidates from the codec, carriedVariables gives the names each reply
 * stores, and fewestCovering hands both to CoverSearch. CoverSearch tries every cover by branching
 * and keeps one best: fewest reads, then most welcome names brought along, then fewest request and
 * reply bytes. The results are addresses of the transactions the codec hands out by reference.
 */
#include "refhost/read_plan.hpp"

#include <algorithm>
#include <limits>
#include <map>

namespace refhost {

namespace {

// Command numbers run 0 to 255; the universal ones are the first 32, 0 to 31.
constexpr int commandCount = 256;
constexpr int universalCommandCount = 32;

}  // namespace

std::vector<const DescribedTransaction*> plainReadsOf(const CommandCodec& codec, bool universalOnly) {
    std::vector<const DescribedTransaction*> reads;
    for (int command = 0; command < (universalOnly ? universalCommandCount : commandCount); ++command) {
        for (const auto number : codec.transactionNumbers(command)) {
            const auto& transaction = codec.transaction(command, number);
            // A request field that is not constant would need a value from the host, so such a
            // transaction is no plain read.
            const bool sendsValues = std::any_of(transaction.request.fields.begin(), transaction.request.fields.end(),
                                                 [](const auto& field) { return !field.isConstant; });
            if (transaction.defect.empty() && transaction.operation == host::operationRead && !sendsValues) {
                reads.push_back(&transaction);
            }
        }
    }
    return reads;
}

std::set<std::string> carriedVariables(const DescribedTransaction& transaction) {
    std::set<std::string> names;
    for (const auto& field : transaction.reply.fields) {
        // Constants and info fields fill no variable; a name that two fields carry appears once.
        if (!field.isConstant && !field.info) {
            names.insert(field.variable);
        }
    }
    return names;
}

namespace {

std::size_t wireBytes(const DescribedTransaction& transaction) {
    return transaction.request.size + transaction.reply.size;
}

// Exact cover by branching on a name still uncovered: one of its carriers must be in every cover.
class CoverSearch {
public:
    // A read is kept only if it carries at least one wanted name: carriers_ lists the reads for
    // each name, and gains_ lists the wanted names for each read.
    CoverSearch(const std::vector<const DescribedTransaction*>& reads, std::set<std::string> wanted,
                std::set<std::string> welcome)
        : wanted_(std::move(wanted)), welcome_(std::move(welcome)) {
        for (const auto* read : reads) {
            auto names = carriedVariables(*read);
            std::erase_if(names, [&](const auto& name) { return !wanted_.contains(name); });
            if (!names.empty()) {
                for (const auto& name : names) {
                    carriers_[name].push_back(read);
                }
                gains_[read] = std::move(names);
            }
        }
        // Names that no read carries are dropped here, so the search never waits on them, and
        // every name left has a carrier to branch on.
        std::erase_if(wanted_, [&](const auto& name) { return !carriers_.contains(name); });
    }

    // With nothing wanted, the first call of search meets an empty set, and the answer is no
    // reads.
    std::vector<const DescribedTransaction*> best() {
        std::vector<const DescribedTransaction*> chosen;
        search(chosen, wanted_, 0);
        return best_;
    }

private:
    void search(std::vector<const DescribedTransaction*>& chosen, const std::set<std::string>& uncovered,
                std::size_t bytes) {
        if (uncovered.empty()) {
            // Welcome names are counted over whole replies, not just their wanted part; a name two
            // reads both bring counts once.
            std::set<std::string> brought;
            for (const auto* read : chosen) {
                for (const auto& name : carriedVariables(*read)) {
                    if (welcome_.contains(name)) {
                        brought.insert(name);
                    }
                }
            }
            const bool first = bestBytes_ == std::numeric_limits<std::size_t>::max();
            // Example: covers {R1,R2} of 40 bytes bringing one welcome name and {R1,R3} of 30
            // bytes bringing none tie on two reads, so the first wins before bytes count; on a
            // full tie the earlier cover stays.
            if (first || chosen.size() < best_.size() ||
                (chosen.size() == best_.size() &&
                 (brought.size() > bestWelcome_ || (brought.size() == bestWelcome_ && bytes < bestBytes_)))) {
                best_ = chosen;
                bestBytes_ = bytes;
                bestWelcome_ = brought.size();
            }
            return;
        }
        if (bestBytes_ != std::numeric_limits<std::size_t>::max() && chosen.size() >= best_.size()) {
            return;  // one more cannot tie with fewer
        }
        // Branching on the name with the fewest carriers keeps the tree narrow.
        const auto& next = *std::min_element(uncovered.begin(), uncovered.end(), [&](const auto& a, const auto& b) {
            return carriers_.at(a).size() < carriers_.at(b).size();
        });
        // Every cover holds a carrier of next, so trying each in turn misses none. Example: wanted
        // {a,b,c}, R1 carrying a and b, R2 b and c, R3 c: R1 is taken for a, leaving {c}, and R2
        // and R3 each close a cover of two.
        for (const auto* read : carriers_.at(next)) {
            // A copy for each branch keeps the caller's set intact for the next carrier; chosen is
            // restored by the pop_back after the call.
            auto rest = uncovered;
            for (const auto& name : gains_.at(read)) {
                rest.erase(name);
            }
            chosen.push_back(read);
            search(chosen, rest, bytes + wireBytes(*read));
            chosen.pop_back();
        }
    }

    std::set<std::string> wanted_;
    std::map<std::string, std::vector<const DescribedTransaction*>> carriers_;
    std::map<const DescribedTransaction*, std::set<std::string>> gains_;
    std::vector<const DescribedTransaction*> best_;
    std::size_t bestBytes_ = std::numeric_limits<std::size_t>::max();
    std::size_t bestWelcome_ = 0;
    std::set<std::string> welcome_;
};

}  // namespace

std::vector<const DescribedTransaction*> fewestCovering(const std::vector<const DescribedTransaction*>& reads,
                                                        const std::set<std::string>& wanted,
                                                        const std::set<std::string>& welcome) {
    return CoverSearch(reads, wanted, welcome).best();
}

}  // namespace refhost
