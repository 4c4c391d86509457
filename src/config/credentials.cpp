#include "config/credentials.h"

#include "config/config_query.h"

namespace mox {

CredentialResult CheckCredentials(const ConfigDatabases& config, std::string_view userId,
                                  std::string_view password) {
    CredentialResult result;
    Database db;
    if (!OpenConfigDb(config, kConfigDbName, db)) return result;
    Cursor rows;
    if (!OpenQuery(db, rows, "SELECT user_type, user_key FROM ACD_USERID_PASSWORD WHERE user_id = ? AND password = ?",
                   CursorMode::ForwardOnly, {DbValue(userId), DbValue(password)}))
        return result;
    CredentialResult found;
    while (!IsEOF(rows)) {
        DbValue type, key;
        // A failed GetField leaves the value null, which is what is copied.
        static_cast<void>(GetField(rows, 0, type));
        static_cast<void>(GetField(rows, 1, key));
        // A user type stored as anything but a whole number gives no right.
        if (type.kind == DbValue::Kind::Int) found.userType = static_cast<int16_t>(type.i);
        found.userKey = static_cast<int16_t>(key.AsInt());
        if (!MoveNext(rows)) return result;  // a failing read refuses, whatever was read before
    }
    return found;
}

}  // namespace mox
