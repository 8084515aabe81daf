// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/remembered_file_plist.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <plist/plist.h>

#include "host/file_access_error.h"

namespace vesk::host {

namespace {

using Node = std::unique_ptr<void, decltype(&plist_free)>;

constexpr const char* kPathKey = "path";
constexpr const char* kBookmarkKey = "bookmark";

FileAccessError damaged() {
    return {FileAccessError::Kind::System,
            QStringLiteral("The store of remembered files is damaged.")};
}

// Only a dictionary of exactly a string "path" and a data "bookmark" is an entry.
RememberedFile entryOf(plist_t dict) {
    if (plist_get_node_type(dict) != PLIST_DICT || plist_dict_get_size(dict) != 2) {
        throw damaged();
    }
    // Both nodes still belong to the dictionary and must not be freed here.
    plist_t path = plist_dict_get_item(dict, kPathKey);
    plist_t bookmark = plist_dict_get_item(dict, kBookmarkKey);
    if (!path || !bookmark || plist_get_node_type(path) != PLIST_STRING ||
        plist_get_node_type(bookmark) != PLIST_DATA) {
        throw damaged();
    }
    RememberedFile entry;
    char* text = nullptr;
    // libplist hands out its own allocation; QString copies the text, so it is freed right after.
    plist_get_string_val(path, &text);
    entry.path = QString::fromUtf8(text ? text : "");
    std::free(text);
    char* data = nullptr;
    uint64_t length = 0;
    plist_get_data_val(bookmark, &data, &length);
    // The length is passed along because a bookmark is binary and may contain zero bytes.
    entry.bookmark = QByteArray(data, static_cast<qsizetype>(length));
    std::free(data);
    return entry;
}

}  // namespace

// The array keeps the order of the list, which is how the most recent file is still first after a
// restart.
QByteArray encodeRememberedFiles(const QList<RememberedFile>& files) {
    // Freeing the root frees everything below it, also when an exception leaves this function.
    Node root(plist_new_array(), &plist_free);
    for (const RememberedFile& file : files) {
        plist_t dict = plist_new_dict();
        const QByteArray path = file.path.toUtf8();
        // Setting an item gives the new node to the dictionary, and appending gives the dictionary
        // to the root, so neither is freed separately.
        plist_dict_set_item(dict, kPathKey, plist_new_string(path.constData()));
        plist_dict_set_item(
            dict, kBookmarkKey,
            plist_new_data(file.bookmark.constData(), static_cast<uint64_t>(file.bookmark.size())));
        plist_array_append_item(root.get(), dict);
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    // Takes ownership before the checks, so the buffer is also released when the size is refused.
    const std::unique_ptr<char, decltype(&plist_to_bin_free)> owned(bytes, &plist_to_bin_free);
    if (!bytes) {
        throw FileAccessError(FileAccessError::Kind::System,
                              QStringLiteral("The remembered files could not be encoded."));
    }
    if (length > kMaxStoreBytes) {
        throw FileAccessError(FileAccessError::Kind::System,
                              QStringLiteral("Too many files are remembered."));
    }
    return QByteArray(bytes, static_cast<qsizetype>(length));
}

QList<RememberedFile> decodeRememberedFiles(const QByteArray& bytes) {
    // The size is tested first: below the cap it fits the 32-bit length that libplist takes. load
    // reads up to one byte past the cap, so a store that is too large fails here.
    if (bytes.size() > kMaxStoreBytes ||
        !plist_is_binary(bytes.constData(), static_cast<uint32_t>(bytes.size()))) {
        throw damaged();
    }
    plist_t parsed = nullptr;
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &parsed);
    const Node root(parsed, &plist_free);
    // The result of parsing is judged by the node: it stays null when nothing could be parsed.
    if (!parsed || plist_get_node_type(parsed) != PLIST_ARRAY) {
        throw damaged();
    }
    QList<RememberedFile> files;
    const uint32_t count = plist_array_get_size(parsed);
    for (uint32_t i = 0; i < count; ++i) {
        // One bad entry refuses the whole store, as entryOf throws. The path's form is not
        // examined here; acquiring a relative one fails later.
        files.append(entryOf(plist_array_get_item(parsed, i)));
    }
    return files;
}

}  // namespace vesk::host
