#include <NaturalOrder.h>

#include <cstring>

namespace {

bool is_digit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

unsigned char fold(unsigned char c)
{
	return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int sign(int value)
{
	return value < 0 ? -1 : value > 0 ? 1 : 0;
}

}  // namespace

int natural_compare(const char* a, const char* b)
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
	const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
	while (*p != '\0' && *q != '\0') {
		if (is_digit(*p) && is_digit(*q)) {
			// Compare the runs by value without converting them, so runs
			// of any length work: fewer significant digits is smaller, then
			// the first differing digit decides.
			while (*p == '0' && is_digit(p[1]))
				p++;
			while (*q == '0' && is_digit(q[1]))
				q++;
			const unsigned char* pEnd = p;
			const unsigned char* qEnd = q;
			while (is_digit(*pEnd))
				pEnd++;
			while (is_digit(*qEnd))
				qEnd++;
			if (pEnd - p != qEnd - q)
				return pEnd - p < qEnd - q ? -1 : 1;
			for (; p < pEnd; p++, q++) {
				if (*p != *q)
					return *p < *q ? -1 : 1;
			}
			q = qEnd;
			continue;
		}
		unsigned char c = fold(*p);
		unsigned char d = fold(*q);
		if (c != d)
			return c < d ? -1 : 1;
		p++;
		q++;
	}
	if (*p != '\0' || *q != '\0')
		return *p != '\0' ? 1 : -1;
	return sign(strcmp(a, b));
}
