// The edit buffer of one table handle: the rules that the personnel and the ID table share, apart
// from how their records are read and stored.
//
// States: empty, a new record, or a stored record (after a select or a successful add).
//   forSetter(): on an empty buffer, or for the first setter after a commit (successful or not),
//     begins a new record with the table's initial values; a setter begins the record even when
//     it then refuses its value.
//   clear(): a cancel, a successful delete, and the start of every select; load() then holds the
//     record that the select found.
//   endEdit(): a commit has begun. Whatever its outcome, the record stays in the buffer, so the
//     getters still answer, and the next setter begins a new record. stored() after a successful
//     add: the buffer holds the stored record.
// An edit is pending from the first setter or a successful select until the next commit, cancel
// or failed select.
//
// `Origin` tells which stored record the buffer holds (for the SQLite tables its row and version).
#pragma once

#include <utility>

enum class EditState { Empty, New, Stored };

template <typename Record, typename Origin>
class EditBuffer {
  public:
    EditState state() const { return state_; }
    bool pending() const { return state_ != EditState::Empty && !restartOnSet_; }

    Record& record() { return record_; }
    const Record& record() const { return record_; }
    // The record as the select read it, or as the add stored it: what a commit changes from.
    const Record& loaded() const { return loaded_; }
    Origin& origin() { return origin_; }
    const Origin& origin() const { return origin_; }

    // The record that a setter changes; `initial()` gives the values of a new one and runs only
    // when one begins.
    template <typename Initial>
    Record& forSetter(const Initial& initial) {
        if (state_ == EditState::Empty || restartOnSet_) {
            clear();
            record_ = initial();
            state_ = EditState::New;
        }
        return record_;
    }

    void clear() { *this = EditBuffer{}; }

    void load(Record record, Origin origin) {
        state_ = EditState::Stored;
        restartOnSet_ = false;
        record_ = std::move(record);
        loaded_ = record_;
        origin_ = std::move(origin);
    }

    void endEdit() { restartOnSet_ = true; }

    void stored(Origin origin) {
        state_ = EditState::Stored;
        loaded_ = record_;
        origin_ = std::move(origin);
    }
    // After a successful update: the buffer's record is what is stored now.
    void updated() { loaded_ = record_; }

  private:
    EditState state_ = EditState::Empty;
    bool restartOnSet_ = false;  // the next setter begins a new record
    Record record_{};
    Record loaded_{};
    Origin origin_{};
};
