#include "database/record_dispatch.h"

#include "database/id_operations.h"
#include "database/personnel_operations.h"

namespace {

// The person part of an add: set the fields, drop them when that failed, else store them.
MessageId AddPerson(const TransferRecord& record) {
    const MessageId result = Personnel_SetAddFields(record);
    if (result != msg::Success) {
        Personnel_Cancel();
        return result;
    }
    return Personnel_Add();
}

// The ID part of an add: set the fields, drop them when that failed, else store them.
MessageId AddId(TransferRecord& record) {
    const MessageId result = PersonnelID_SetAddFields(record);
    if (result != msg::Success) {
        PersonnelID_Cancel();
        return result;
    }
    return PersonnelID_Add();
}

MessageId AddPersonWithId(TransferRecord& record) {
    MessageId result = AddPerson(record);
    if (result != msg::Success) {
        // The person part failed: the ID edit is dropped all the same.
        PersonnelID_Cancel();
        return result;
    }
    return AddId(record);
}

MessageId UpdatePerson(const TransferRecord& record) {
    MessageId result = Personnel_Select(record);
    if (result == msg::Success) {
        result = Personnel_SetUpdateFields(record);
    }
    if (result == msg::Success) {
        result = Personnel_Update();
    }
    Personnel_Cancel();
    return result;
}

MessageId UpdateId(TransferRecord& record) {
    MessageId result = PersonnelID_Select(record);
    if (result == msg::Success) {
        result = PersonnelID_SetUpdateFields(record);
    }
    if (result == msg::Success) {
        result = PersonnelID_Update();
    }
    PersonnelID_Cancel();
    return result;
}

// The ID is stored before the person; when the person's update fails, the caller's line undoes
// the stored ID.
MessageId UpdatePersonWithId(TransferRecord& record) {
    MessageId result = Personnel_Select(record);
    if (result == msg::Success) {
        result = PersonnelID_Select(record);
    }
    if (result == msg::Success) {
        result = Personnel_SetUpdateFields(record);
    }
    if (result == msg::Success) {
        result = PersonnelID_SetUpdateFields(record);
    }
    if (result == msg::Success) {
        result = PersonnelID_Update();
    }
    if (result == msg::Success) {
        result = Personnel_Update();
    }
    PersonnelID_Cancel();
    Personnel_Cancel();
    return result;
}

// Deletes the person by name; a "C" record is deleted the same way, with no ID call.
MessageId DeletePerson(const TransferRecord& record) {
    const MessageId result = Personnel_Select(record);
    if (result != msg::Success) {
        return result;
    }
    return Personnel_Delete();
}

MessageId DeleteId(const TransferRecord& record) {
    MessageId result = PersonnelID_Select(record);
    if (result != msg::Success) {
        return result;
    }
    result = PersonnelID_CheckOwner(record);
    if (result != msg::Success) {
        PersonnelID_Cancel();
        return result;
    }
    return PersonnelID_Delete();
}

}  // namespace

MessageId Record_Add(TransferRecord& record) {
    switch (record.recordType[0]) {
        case 'P':
            return AddPerson(record);
        case 'I':
            return AddId(record);
        case 'C':
            return AddPersonWithId(record);
        default:
            return msg::FieldRecordType;
    }
}

MessageId Record_Update(TransferRecord& record) {
    switch (record.recordType[0]) {
        case 'P':
            return UpdatePerson(record);
        case 'I':
            return UpdateId(record);
        case 'C':
            return UpdatePersonWithId(record);
        default:
            return msg::FieldRecordType;
    }
}

MessageId Record_Delete(TransferRecord& record) {
    switch (record.recordType[0]) {
        case 'P':
        case 'C':
            return DeletePerson(record);
        case 'I':
            return DeleteId(record);
        default:
            return msg::FieldRecordType;
    }
}
