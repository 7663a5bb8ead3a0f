#ifndef LUMO_NATURAL_ORDER_H
#define LUMO_NATURAL_ORDER_H

// The order a file manager lists names in, and the order
// BDirectory::GetNextRef() yields them: letters compared without case, runs
// of digits compared by their value ("img2" < "img10", "a01" == "a1" by
// value and then by bytes), and names still equal after that ordered by
// their bytes, so the order is total. Negative, zero or positive like
// strcmp.

int natural_compare(const char* a, const char* b);

#endif
