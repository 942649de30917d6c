// SPDX-License-Identifier: ISC
// Building the parser's list without a parser.
#include "allocation_floor.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "limit_parser.h"
#include "velquarin.h"

namespace velquarin_bench {
namespace {

// A key or a value as the parser hands it over: its own malloc block of the
// decoded size, holding the decoded bytes.
char *own_copy(const std::string &text)
{
    // One byte more than the text for the NUL, so an empty value still takes a one-byte block.
    auto *copy = static_cast<char *>(malloc(text.size() + 1));
    if (copy == nullptr)
        std::abort();
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

RepeatedPair repeated_pair(const std::string &body)
{
    // limit_parse decodes in place and writes up to text[n], hence a private copy with one byte
    // added.
    std::vector<char> text(body.begin(), body.end());
    text.push_back('\0');
    // The shortest pair is "=&", two bytes, and a last one may lack its '&': "=&=" is 3 bytes, and
    // 3 / 2 + 1 = 2 slots hold both pairs.
    std::vector<LimitPair> pairs(body.size() / 2 + 1);
    const std::size_t count = limit_parse(text.data(), body.size(), pairs.data(), pairs.size());
    if (count == 0 || pairs[0].key == nullptr || pairs[0].value == nullptr)
        return {};
    // The strings are copied here because the pointers in pairs lead into text, which is gone
    // after the return.
    RepeatedPair pair{pairs[0].key, pairs[0].value, count};
    for (std::size_t i = 1; i < count; ++i)
        if (pairs[i].key == nullptr || pairs[i].value == nullptr || pair.key != pairs[i].key ||
            pair.value != pairs[i].value)
            return {};
    return pair;
}

GList *floor_list(const RepeatedPair &repeated)
{
    GList *head = nullptr;
    GList *tail = nullptr;
    for (std::size_t i = 0; i < repeated.count; ++i) {
        // g_list_alloc returns a zeroed link, so the last one's next is already null.
        GList *link = g_list_alloc();
        auto *pair = g_new(CgiRequestPair, 1);
        pair->key = own_copy(repeated.key);
        pair->value = own_copy(repeated.value);
        link->data = pair;
        link->prev = tail;
        if (tail != nullptr)
            tail->next = link;
        else
            head = link;
        // Keeping the tail makes each append constant time; g_list_append would walk the list for
        // every pair.
        tail = link;
    }
    return head;
}

bool same_pairs(const GList *a, const GList *b)
{
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        const auto *x = static_cast<const CgiRequestPair *>(a->data);
        const auto *y = static_cast<const CgiRequestPair *>(b->data);
        if (g_strcmp0(x->key, y->key) != 0 || g_strcmp0(x->value, y->value) != 0)
            return false;
    }
    // Both must have run out together, or one list is longer.
    return a == nullptr && b == nullptr;
}

} // namespace velquarin_bench
