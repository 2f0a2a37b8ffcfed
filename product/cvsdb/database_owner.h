// Handing a new database file to the account that will use it (cvsdb init --owner): the service
// runs as its own account, while the database is made by root.
#pragma once

#include <string>

// Gives the database file `path` and its companions (-wal, -shm, the check record) to `account`
// and the group of the folder that holds it. False with the reason (naming the account or the
// file) when the account is unknown, `path` is a connection string, or a file cannot be changed.
bool DatabaseOwner_GiveTo(const std::string& path, const std::string& account, std::string& error);

// Whether `path` can be given to `account` at all: a file (not a connection string) and an
// account of this system; false with the reason otherwise. Asked before the database is made.
bool DatabaseOwner_CanGive(const std::string& path, const std::string& account, std::string& error);
