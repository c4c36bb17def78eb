/*
 * Opens the database read-only, runs the query with a callback that appends each row to one
 * string, and closes the handle whether or not the open succeeded.
 */
#include "support/store_rows.h"

#include <sqlite3.h>

namespace velmora {

std::string store_rows(const std::string& db_path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, sql.c_str(),
            [](void* into, int columns, char** values, char**) {
                auto& text = *static_cast<std::string*>(into);
                for (int i = 0; i < columns; ++i) {
                    // A NULL column becomes an empty field, so a row a, NULL, c reads "a||c".
                    text += (i == 0 ? "" : "|") + std::string(values[i] != nullptr ? values[i] : "");
                }
                text += "\n";
                return 0;
            },
            &out, nullptr);
    }
    sqlite3_close(db);
    return out;
}

}  // namespace velmora
