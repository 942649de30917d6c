/* SPDX-License-Identifier: ISC */
// A GList built front to back in constant time per element, where
// g_list_append walks the whole list every time. The links are GLib's own,
// so the list is released like any other.
#pragma once

#include <glib.h>

namespace vq {

class ListBuilder {
public:
    void append(gpointer data) noexcept
    {
        GList *link = g_list_alloc(); // zero-filled: next is null
        link->data = data;
        link->prev = tail_;
        if (tail_ != nullptr)
            tail_->next = link;
        else
            head_ = link;
        tail_ = link;
    }

    // The list so far, null while it is empty; the caller owns it.
    GList *list() const noexcept { return head_; }

private:
    GList *head_ = nullptr;
    GList *tail_ = nullptr;
};

} // namespace vq
