#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textio/ascii.hpp"

namespace tolmex {

// FNV-1a over a label's bytes in capitals: labels are one whatever their letter case.
inline std::uint32_t labelHash(std::string_view label) {
    std::uint32_t hash = 2166136261u;
    for (const char c : label) hash = (hash ^ static_cast<unsigned char>(upperAscii(c))) * 16777619u;
    return hash;
}

// Values by label, in any letter case: open addressing over the labels' hashes, so that each is
// found at once however many there are. An entry taken out is filled by the one after it.
template <typename Value>
class LabelMap {
public:
    bool empty() const { return entries_.empty(); }
    Value* find(std::string_view label) {
        const std::size_t at = slotOf(label);
        return slots_.empty() || slots_[at] == 0 ? nullptr : &entries_[slots_[at] - 1].value;
    }
    // The value of `label`, made if it is not there yet.
    Value& operator[](std::string_view label) {
        if (2 * (entries_.size() + 1) > slots_.size()) grow();
        const std::size_t at = slotOf(label);
        if (slots_[at] == 0) {
            entries_.push_back(Entry{std::string(label), labelHash(label), Value{}});
            slots_[at] = entries_.size();
        }
        return entries_[slots_[at] - 1].value;
    }
    void erase(std::string_view label) {
        std::size_t at = slotOf(label);
        if (slots_.empty() || slots_[at] == 0) return;
        // The last entry moves into the one taken out.
        const std::size_t gone = slots_[at] - 1;
        if (gone + 1 != entries_.size()) {
            slots_[slotOf(entries_.back().label)] = gone + 1;
            entries_[gone] = std::move(entries_.back());
        }
        entries_.pop_back();
        // The slots after it move back where their probe allows, so that no search stops early.
        slots_[at] = 0;
        for (std::size_t next = (at + 1) & mask(); slots_[next] != 0; next = (next + 1) & mask()) {
            const std::size_t home = entries_[slots_[next] - 1].hash & mask();
            if (((next - home) & mask()) >= ((next - at) & mask())) {
                slots_[at] = slots_[next];
                slots_[next] = 0;
                at = next;
            }
        }
    }
    void clear() {
        entries_.clear();
        slots_.assign(slots_.size(), 0);
    }

private:
    struct Entry {
        std::string label;
        std::uint32_t hash;
        Value value;
    };
    std::size_t mask() const { return slots_.size() - 1; }
    // The slot that holds `label`, or the free one where it would go.
    std::size_t slotOf(std::string_view label) const {
        if (slots_.empty()) return 0;
        std::size_t at = labelHash(label) & mask();
        while (slots_[at] != 0 && !sameWord(entries_[slots_[at] - 1].label, label)) at = (at + 1) & mask();
        return at;
    }
    void grow() {
        slots_.assign(slots_.empty() ? 16 : 2 * slots_.size(), 0);
        for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
            std::size_t at = entries_[entry].hash & mask();
            while (slots_[at] != 0) at = (at + 1) & mask();
            slots_[at] = entry + 1;
        }
    }

    std::vector<Entry> entries_;
    std::vector<std::size_t> slots_;  // an entry's index + 1; 0 is free
};

}  // namespace tolmex
