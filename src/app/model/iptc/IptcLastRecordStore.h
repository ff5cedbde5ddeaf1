#pragma once
// The record the IPTC dialog applied last, kept in the settings from one run
// of the program to the next: the record's whole buffer (its datasets and
// the zero bytes after them) as hexadecimal text beside its size in bytes.
#include "IPTCNAARecord2.h"

class IptcLastRecordStore {
public:
    // The stored record; an empty record (no datasets) when nothing usable
    // is stored.
    static NimbalCore::IPTCNAARecord2 Load();
    static void Save(const NimbalCore::IPTCNAARecord2& record);
};
