#include <gtest/gtest.h>

#include <Directory.h>
#include <Entry.h>
#include <ManualClock.h>
#include <OS.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ImageList.h"
#include "TempDir.h"

namespace {

// A directory of plain files named as given (the list never looks inside),
// and a list built from it with the cursor on one of them.
class ListFixture {
public:
	explicit ListFixture(const std::vector<std::string>& names)
	{
		for (const std::string& name : names)
			fDir.WriteFile(name, "x");
	}

	entry_ref Ref(const std::string& name) const
	{
		entry_ref ref;
		EXPECT_EQ(get_ref_for_path(fDir.PathOf(name).c_str(), &ref), B_OK);
		return ref;
	}

	void Init(const std::string& current)
	{
		BDirectory dir(fDir.Path().c_str());
		entry_ref ref = Ref(current);
		fList.Init(&dir, &ref);
	}

	// The names from the first entry to the last.
	std::vector<std::string> Names() const
	{
		std::vector<std::string> names;
		for (ImageNode* node = fList.fFirst; node != nullptr; node = node->next)
			names.push_back(node->ref->name);
		return names;
	}

	std::string Current() const
	{
		return fList.CurrentRef() != nullptr ? fList.CurrentRef()->name : "";
	}

	TempDir fDir;
	ImageList fList;
};

std::string Step(ImageList& list, bool (ImageList::*step)(entry_ref*))
{
	entry_ref ref;
	if (!(list.*step)(&ref))
		return "(false)";
	return ref.name;
}

} // namespace

// Every entry is admitted, subdirectories and non-images too, in the
// directory's name order; the cursor lands on the given file.
TEST(ImageListTest, InitListsEveryEntryWithCursorOnTheFile)
{
	ListFixture f({"b.png", "notes.txt", "a10.jpg", "a2.jpg"});
	f.fDir.MakeDirectory("sub");
	f.Init("a10.jpg");
	EXPECT_EQ(f.Names(),
	          (std::vector<std::string>{"a2.jpg", "a10.jpg", "b.png", "notes.txt", "sub"}));
	EXPECT_EQ(f.Current(), "a10.jpg");
	EXPECT_EQ(f.fList.CountImages(), 5);

	// Positions run from 1 without gaps, and the links agree both ways.
	int32 expected = 1;
	for (ImageNode* node = f.fList.fFirst; node != nullptr; node = node->next, expected++) {
		EXPECT_EQ(node->position, expected);
		EXPECT_EQ(node->next == nullptr ? f.fList.fLast : node->next->prev, node);
	}

	// A second Init replaces everything.
	f.fDir.WriteFile("c.gif", "x");
	f.Init("c.gif");
	EXPECT_EQ(f.fList.CountImages(), 6);
	EXPECT_EQ(f.Current(), "c.gif");
}

TEST(ImageListTest, SteppingWrapsAtBothEnds)
{
	struct Case {
		const char* what;
		std::vector<std::string> names;
		const char* current;
		bool (ImageList::*step)(entry_ref*);
		const char* expected;
	} cases[] = {
	    {"next from the last", {"x", "y", "z"}, "z", &ImageList::NextImage, "x"},
	    {"next in the middle", {"x", "y", "z"}, "x", &ImageList::NextImage, "y"},
	    {"back from the first", {"x", "y", "z"}, "x", &ImageList::PrevImage, "z"},
	    {"back in the middle", {"x", "y", "z"}, "z", &ImageList::PrevImage, "y"},
	    {"next with one entry", {"only"}, "only", &ImageList::NextImage, "only"},
	    {"back with one entry", {"only"}, "only", &ImageList::PrevImage, "only"},
	    {"random with one entry", {"only"}, "only", &ImageList::RandomImage, "only"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ListFixture f(c.names);
		f.Init(c.current);
		EXPECT_EQ(Step(f.fList, c.step), c.expected);
		EXPECT_EQ(f.Current(), c.expected);
	}
}

TEST(ImageListTest, EmptyListRefusesEveryStep)
{
	ImageList list;
	entry_ref untouched;
	entry_ref before = untouched;
	EXPECT_FALSE(list.NextImage(&untouched));
	EXPECT_FALSE(list.PrevImage(&untouched));
	EXPECT_FALSE(list.RandomImage(&untouched));
	EXPECT_TRUE(untouched == before);
	list.RemoveImage();
	list.Rewind();
	list.FastForward();
	EXPECT_EQ(list.fCurrent, nullptr);

	// An empty directory yields an empty list, as does one that is gone.
	TempDir empty;
	BDirectory dir(empty.Path().c_str());
	list.Init(&dir, nullptr);
	EXPECT_EQ(list.fFirst, nullptr);
	BDirectory missing((empty.Path() + "/gone").c_str());
	list.Init(&missing, nullptr);
	EXPECT_EQ(list.fCurrent, nullptr);
}

// Removal moves the cursor to the entry before the removed one, or to the
// last entry when the first goes, so that Next reaches the follower.
TEST(ImageListTest, RemoveKeepsTheFollowerNext)
{
	struct Case {
		const char* removed;
		std::vector<std::string> remaining;
		const char* cursor;
		const char* afterNext;
		const char* afterPrev;
	} cases[] = {
	    {"x", {"y", "z"}, "z", "y", "y"},
	    {"y", {"x", "z"}, "x", "z", "z"},
	    {"z", {"x", "y"}, "y", "x", "x"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.removed);
		for (bool forwards : {true, false}) {
			ListFixture f({"x", "y", "z"});
			f.Init(c.removed);
			f.fList.RemoveImage();
			EXPECT_EQ(f.Names(), c.remaining);
			EXPECT_EQ(f.Current(), c.cursor);
			EXPECT_EQ(f.fList.fLast->position, 2);
			EXPECT_EQ(Step(f.fList, forwards ? &ImageList::NextImage : &ImageList::PrevImage),
			          forwards ? c.afterNext : c.afterPrev);
			// The list only forgets the entry: the file stays.
			EXPECT_TRUE(std::filesystem::exists(f.fDir.PathOf(c.removed)));
		}
	}

	ListFixture single({"only"});
	single.Init("only");
	single.fList.RemoveImage();
	EXPECT_EQ(single.fList.fFirst, nullptr);
	EXPECT_EQ(single.fList.fLast, nullptr);
	EXPECT_EQ(single.fList.fCurrent, nullptr);
}

// The pick is seeded with the current second: within one second it stays
// the same, over the seconds it reaches every entry, and it never disturbs
// the process's own rand() sequence.
TEST(ImageListTest, RandomIsSeededByTheSecondWithAGeneratorOfItsOwn)
{
	ListFixture f({"x", "y", "z"});
	f.Init("x");
	std::set<std::string> chosen;
	for (bigtime_t second = 1; second <= 30; second++) {
		manual_clock_enable(second * 1000000);
		std::string first = Step(f.fList, &ImageList::RandomImage);
		EXPECT_EQ(first, f.Current());
		manual_clock_advance(999999);
		EXPECT_EQ(Step(f.fList, &ImageList::RandomImage), first) << "second " << second;
		chosen.insert(first);
	}
	manual_clock_disable();
	EXPECT_EQ(chosen, (std::set<std::string>{"x", "y", "z"}));

	srand(42);
	int expected = rand();
	srand(42);
	Step(f.fList, &ImageList::RandomImage);
	EXPECT_EQ(rand(), expected);
}

TEST(ImageListTest, AddImageInsertsAtAPosition)
{
	ListFixture f({"x", "z"});
	f.Init("x");
	entry_ref y = f.Ref("x");
	f.fList.AddImage(&y, 2);
	entry_ref tail = f.Ref("z");
	f.fList.AddImage(&tail, 99);
	EXPECT_EQ(f.Names(), (std::vector<std::string>{"x", "x", "z", "z"}));
	EXPECT_EQ(f.fList.fLast->position, 4);
	EXPECT_EQ(f.Current(), "x");
}
