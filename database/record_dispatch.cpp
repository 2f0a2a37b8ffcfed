#include "database/record_dispatch.h"

#include "database/id_operations.h"
#include "database/personnel_operations.h"

namespace {

// The person part of an add: set the fields, drop them when that failed, else store them.
MessageId AddPerson(Database& database, const TransferRecord& record) {
    const MessageId result = Personnel_SetAddFields(database, record);
    if (result != msg::Success) {
        Personnel_Cancel(database);
        return result;
    }
    return Personnel_Add(database);
}

// The ID part of an add: set the fields, drop them when that failed, else store them.
MessageId AddId(Database& database, TransferRecord& record) {
    const MessageId result = PersonnelID_SetAddFields(database, record);
    if (result != msg::Success) {
        PersonnelID_Cancel(database);
        return result;
    }
    return PersonnelID_Add(database);
}

MessageId AddPersonWithId(Database& database, TransferRecord& record) {
    MessageId result = AddPerson(database, record);
    if (result != msg::Success) {
        // The person part failed: the ID edit is dropped all the same.
        PersonnelID_Cancel(database);
        return result;
    }
    return AddId(database, record);
}

MessageId UpdatePerson(Database& database, const TransferRecord& record) {
    MessageId result = Personnel_Select(database, record);
    if (result == msg::Success) {
        result = Personnel_SetUpdateFields(database, record);
    }
    if (result == msg::Success) {
        result = Personnel_Update(database);
    }
    Personnel_Cancel(database);
    return result;
}

MessageId UpdateId(Database& database, TransferRecord& record) {
    MessageId result = PersonnelID_Select(database, record);
    if (result == msg::Success) {
        result = PersonnelID_SetUpdateFields(database, record);
    }
    if (result == msg::Success) {
        result = PersonnelID_Update(database);
    }
    PersonnelID_Cancel(database);
    return result;
}

// The ID is stored before the person; when the person's update fails, the caller's line undoes
// the stored ID.
MessageId UpdatePersonWithId(Database& database, TransferRecord& record) {
    MessageId result = Personnel_Select(database, record);
    if (result == msg::Success) {
        result = PersonnelID_Select(database, record);
    }
    if (result == msg::Success) {
        result = Personnel_SetUpdateFields(database, record);
    }
    if (result == msg::Success) {
        result = PersonnelID_SetUpdateFields(database, record);
    }
    if (result == msg::Success) {
        result = PersonnelID_Update(database);
    }
    if (result == msg::Success) {
        result = Personnel_Update(database);
    }
    PersonnelID_Cancel(database);
    Personnel_Cancel(database);
    return result;
}

// Deletes the person by name; a "C" record is deleted the same way, with no ID call.
MessageId DeletePerson(Database& database, const TransferRecord& record) {
    const MessageId result = Personnel_Select(database, record);
    if (result != msg::Success) {
        return result;
    }
    return Personnel_Delete(database);
}

MessageId DeleteId(Database& database, const TransferRecord& record) {
    MessageId result = PersonnelID_Select(database, record);
    if (result != msg::Success) {
        return result;
    }
    result = PersonnelID_CheckOwner(database, record);
    if (result != msg::Success) {
        PersonnelID_Cancel(database);
        return result;
    }
    return PersonnelID_Delete(database);
}

}  // namespace

MessageId Record_Add(Database& database, TransferRecord& record) {
    switch (record.recordType[0]) {
        case 'P':
            return AddPerson(database, record);
        case 'I':
            return AddId(database, record);
        case 'C':
            return AddPersonWithId(database, record);
        default:
            return msg::FieldRecordType;
    }
}

MessageId Record_Update(Database& database, TransferRecord& record) {
    switch (record.recordType[0]) {
        case 'P':
            return UpdatePerson(database, record);
        case 'I':
            return UpdateId(database, record);
        case 'C':
            return UpdatePersonWithId(database, record);
        default:
            return msg::FieldRecordType;
    }
}

MessageId Record_Delete(Database& database, TransferRecord& record) {
    switch (record.recordType[0]) {
        case 'P':
        case 'C':
            return DeletePerson(database, record);
        case 'I':
            return DeleteId(database, record);
        default:
            return msg::FieldRecordType;
    }
}
