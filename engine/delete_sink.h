// DeleteSink: the host side of a Delete Rest run.
//
// The run shows everything through these operations; the Delete dialog implements them with its
// controls, zal-cli delete with the terminal, tests with a recorder. Texts and names are
// Windows-1252 and live only for the call.
#pragma once

#include <cstdint>

#include "base/message_ids.h"

class DeleteSink {
  public:
    virtual ~DeleteSink() = default;

    // A person was deleted. `doneText` is msg::DeleteDone with the person's name, formatted before
    // the delete; `deletedCount` includes this person.
    virtual void showDeleted(const char* doneText, std::uint32_t deletedCount) = 0;
    // The delete of the person `name` failed with `id`; the run goes on with the next person.
    virtual void showDeleteFailure(const char* name, MessageId id) = 0;
    // The personnel list moved on: `name` is the next person to delete.
    virtual void showNext(const char* name) = 0;
    // The next entry of the personnel list could not be read (`id`), so the record stays on the
    // person just handled. true ends the run here. false tries that person again on the next pass:
    // only a host whose operator can stop the run may answer so, or the run might never end.
    virtual bool endAfterListFailure(MessageId id) = 0;
    // Called after every person that did not end the run with a list failure. The host handles
    // pending operator input here; true when the operator confirmed the stop, which ends the run
    // before the next person.
    virtual bool stopRequested() = 0;
    // The last call of a run: msg::DeleteRestFinished after the end of the list, or
    // msg::DeleteRestStopped after a stop, each with the number of persons deleted.
    virtual void showEnd(const char* text) = 0;
};
