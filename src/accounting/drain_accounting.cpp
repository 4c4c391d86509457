#include "accounting/drain_accounting.h"

#include "accounting/account_call_record.h"

namespace mox {

void InstallAccountingHandlers(DrainHandlers& handlers, Accounting& acc) {
    handlers.accountCall = [&acc](const PendingRecord& record, int32_t timeStamp) {
        return AccountCallRecord(acc, UnpackCallRecord(record), static_cast<std::time_t>(timeStamp));
    };
    handlers.accountRecord = [&acc](const PendingRecord& record) {
        return UpdateAccountRow(acc, DecodeAccountRecord(record.bytes + kPendingBodyOffset));
    };
    handlers.reloadTimeBins = [&acc] { ReloadTimeBins(acc); };
    handlers.passBegin = [&acc] { BeginDrainPass(acc.reports); };
    handlers.passEnd = [&acc] { EndDrainPass(acc.reports); };
    handlers.recordBegin = [&acc] { BeginRecord(acc.reports); };
    handlers.recordEnd = [&acc](bool) { EndRecord(acc.reports); };
}

}  // namespace mox
