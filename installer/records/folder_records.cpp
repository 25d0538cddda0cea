/*
 * Appends a folder listing to a string as JSON, writing both of its lists with the same entry
 * writer.
 */
#include "installer/records/folder_records.h"

#include "installer/json/writer.h"

namespace zr::records {

void folder_entry_to_json(std::string& out, const FolderEntry& entry) {
  json::ObjectWriter(out).text("name", entry.name).text("path", entry.path).finish();
}

void folder_listing_to_json(std::string& out, const FolderListing& listing) {
  json::ObjectWriter object(out);
  object.text("currentPath", listing.current_path).opt_text("parentPath", listing.parent_path);
  // key() must be called right before its list, since write_list appends to the string it returns.
  json::write_list(object.key("roots"), listing.roots, folder_entry_to_json);
  json::write_list(object.key("entries"), listing.entries, folder_entry_to_json);
  object.finish();
}

}  // namespace zr::records
