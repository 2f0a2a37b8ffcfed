/*
 * Two stores that do no work, so that code written against CvsdbStore and AdminStore runs its
 * ordinary error path. A factory at the end moves the reason text into an object, and nothing in
 * that object changes afterwards, so no order of calls is needed and a repeated open gives the
 * same answer. CvsdbStore calls report through their return code, with the text in open() and
 * lastError(); the AdminStore calls that take an `error` fill it through one helper.
 */
#include "product/cvsdb/unavailable_store.h"

#include "product/cvsdb/cvsdb_codes.h"

namespace {

class UnavailableStore : public CvsdbStore {
  public:
    explicit UnavailableStore(std::string reason) : reason_(std::move(reason)) {}

    // Hands the text out before returning the code, so the caller can show why without a second
    // call to lastError().
    DbCode open(std::string& reason) override {
        reason = reason_;
        return cvsdbcode::CannotOpen;
    }
    // The parameters are unnamed because nothing is written to them: after this call, as after the
    // other failing ones below, an output still holds what the caller put there, and only the code
    // tells.
    DbCode supervisorHash(std::optional<std::string>&) override { return kFailed; }
    DbCode nextName(const std::optional<std::string>&, std::optional<std::string>&) override {
        return kFailed;
    }
    DbCode selectPerson(std::string_view, PersonRecord&, StoredRow&) override { return kFailed; }
    DbCode selectId(std::int32_t, std::int16_t, IdRecord&, StoredRow&) override { return kFailed; }
    DbCode personWithName(std::string_view, std::optional<std::int64_t>&) override {
        return kFailed;
    }
    DbCode personWithPcode(std::string_view, std::optional<std::int64_t>&) override {
        return kFailed;
    }
    DbCode idWithTypeAndNumber(std::int16_t, std::int32_t, std::optional<std::int64_t>&) override {
        return kFailed;
    }
    DbCode owner(std::string_view, std::optional<std::int64_t>&, std::string&) override {
        return kFailed;
    }
    DbCode lookup(LookupTable, std::string_view, std::optional<std::int64_t>&) override {
        return kFailed;
    }
    DbCode storePerson(StoreChange, const PersonRecord&, const StoredRow&, StoreResult&) override {
        return kFailed;
    }
    DbCode storeId(StoreChange, const IdRecord&, const StoredRow&, StoreResult&) override {
        return kFailed;
    }
    // There is no code to return here and no work to finish, so the call does nothing; the same
    // goes for rollbackGroup().
    void settle() override {}
    DbCode beginLine() override { return kFailed; }
    DbCode commitLine() override { return kFailed; }
    DbCode rollbackLine() override { return kFailed; }
    DbCode beginGroup() override { return kFailed; }
    DbCode commitGroup() override { return kFailed; }
    void rollbackGroup() override {}
    DbCode flush() override { return kFailed; }
    // Agrees with beginLine() and beginGroup(), which fail and so open nothing that would need a
    // rollback.
    bool transactionOpen() const override { return false; }
    DbCode runFind(std::string_view, std::uint64_t, DbRun&) override { return kFailed; }
    DbCode runWrite(RunWrite, const DbRun&, const DbRun*, StoreResult&) override { return kFailed; }
    DbCode runReject(const DbRun&, std::uint32_t, std::uint16_t, StoreResult&) override {
        return kFailed;
    }
    DbCode runDropRejects(const DbRun&, std::uint32_t, StoreResult&) override { return kFailed; }
    DbCode historyWrite(const std::vector<HistoryRow>&) override { return kFailed; }
    DbCode idsOfOwner(std::int64_t, std::vector<IdRecord>&) override { return kFailed; }
    DbCode historyPrune(std::int64_t, StoreResult&) override { return kFailed; }
    DbCode runRejects(std::int64_t, std::uint32_t, std::size_t, std::vector<DbReject>&) override {
        return kFailed;
    }
    DbCode runFindFile(std::uint64_t, std::uint64_t, DbRun&) override { return kFailed; }
    DbCode runBackedUp(const DbRun&, StoreResult&) override { return kFailed; }
    // Gives the reason even before open() was tried. The reference points into this object and
    // ends with it.
    const std::string& lastError() const override { return reason_; }

  private:
    // The same code as open() returns, so a caller that skips the result of open() still meets the
    // cause at its next call.
    static constexpr DbCode kFailed = cvsdbcode::CannotOpen;
    std::string reason_;
};

class UnavailableAdminStore : public AdminStore {
  public:
    UnavailableAdminStore(std::string reason, std::string name)
        : reason_(std::move(reason)), name_(std::move(name)) {}

    // Means only that no database can be seen from here; the reason comes from open() or create(),
    // as this call has no way to pass it.
    bool exists() const override { return false; }
    bool create(std::string& error) override { return fail(error); }
    bool open(std::string& error) override { return fail(error); }
    bool begin(std::string& error) override { return fail(error); }
    bool beginSnapshot(std::string& error) override { return fail(error); }
    bool commit(std::string& error) override { return fail(error); }
    void rollback() override {}
    void discard() override {}
    // Sets both outputs, the code and the text. The row vector is not touched, so it keeps any
    // rows it had.
    bool run(const std::string&, const std::vector<AdminValue>&, std::vector<AdminRow>*,
             DbCode& code, std::string& error) override {
        code = cvsdbcode::CannotOpen;
        return fail(error);
    }
    // The row callback is never called, so a caller's totals stay as they were.
    bool each(const std::string&, const std::vector<AdminValue>&,
              const std::function<bool(const AdminRow&)>&, DbCode& code,
              std::string& error) override {
        code = cvsdbcode::CannotOpen;
        return fail(error);
    }
    bool afterCopy(const char*, std::string& error) override { return fail(error); }
    std::string name() const override { return name_; }

  private:
    // Lets the callers fail and fill `error` in one return statement.
    bool fail(std::string& error) const {
        error = reason_;
        return false;
    }
    std::string reason_;
    std::string name_;
};

}  // namespace

std::unique_ptr<CvsdbStore> UnavailableStore_Create(std::string reason) {
    return std::make_unique<UnavailableStore>(std::move(reason));
}

std::unique_ptr<AdminStore> UnavailableAdminStore_Create(std::string reason, std::string name) {
    return std::make_unique<UnavailableAdminStore>(std::move(reason), std::move(name));
}
