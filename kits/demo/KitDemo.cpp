// A small demonstration of the kits until the viewer's own main() exists.
#include <cstdio>

int main()
{
	std::printf("lumoview: the viewer is not built yet\n");
	return 0;
}
