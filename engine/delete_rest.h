// Delete Rest: deletes the person in the record and every following one of the personnel list,
// for the Delete dialog and zal-cli delete --rest.
#pragma once

#include <cstdint>

#include "base/message_ids.h"
#include "database/database.h"
#include "engine/delete_sink.h"
#include "record/transfer_record.h"
#include "text/text_provider.h"

// What a Delete Rest run did.
struct DeleteRestOutcome {
    std::uint32_t deletedCount = 0;  // persons actually deleted
    std::uint32_t failedCount = 0;   // deletes that failed (a person tried again counts again)
    MessageId listFailure = msg::Success;  // the list failure that ended the run, else 0
    bool stopRequested = false;            // the host's stop ended the run

    // The run ended before the end of the list.
    bool stopped() const { return stopRequested || listFailure != msg::Success; }
};

// `record` holds the current person, as Delete_GetFirst or Delete_GetNext left it on `database`;
// the run starts with that person, deletes through Record_Delete, and moves on with
// Delete_GetNext until the end of the list, a stop of the host, or a list failure that the host
// ends the run with. Texts come from `texts`; everything shown goes through `sink`. The tables
// must be open.
DeleteRestOutcome DeleteRest_Run(Database& database, TransferRecord& record, DeleteSink& sink,
                                 const TextProvider& texts);
