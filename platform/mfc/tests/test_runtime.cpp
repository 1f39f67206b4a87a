// Run-time classes, creation by name and the exception objects.
#include "MfcTestSupport.h"

#include <cerrno>
#include <cstring>

namespace testshapes {

using plat::CObject;

// The root of the test hierarchy. It is declared serial, which also brings run-time type
// information and creation by name.
class CShape : public CObject {
    DECLARE_SERIAL(CShape)
public:
    int sides = 0;
};

// Sits one level below CShape and can be created by name, which needs a constructor without
// arguments.
class CSquare : public CShape {
    DECLARE_DYNCREATE(CSquare)
public:
    // Setting 4 over the inherited 0 lets a test see that creation by name ran this constructor.
    CSquare() { sides = 4; }
};

// Known by class but not creatable.
class CAbstractShape : public CShape {
    // Only type information is declared here, so CreateObject has nothing to call and returns
    // null.
    DECLARE_DYNAMIC(CAbstractShape)
};

// The last argument is the schema number, which the first test reads back as m_wSchema. Each
// IMPLEMENT macro has to match the DECLARE macro in its class.
IMPLEMENT_SERIAL(CShape, CObject, 2)
IMPLEMENT_DYNCREATE(CSquare, CShape)
IMPLEMENT_DYNAMIC(CAbstractShape, CShape)

} // namespace testshapes

namespace {

using namespace plat;
using namespace testshapes;

TEST(RuntimeClass, DerivationFollowsTheBaseChain) {
    CSquare square;
    // Asking through a base reference shows that the lookup is virtual and reports the real class.
    const CObject& object = square;
    EXPECT_EQ(object.GetRuntimeClass(), RUNTIME_CLASS(CSquare));
    EXPECT_STREQ(object.GetRuntimeClass()->m_lpszClassName, "CSquare");
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CSquare)));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CObject)));
    // CAbstractShape is a sibling under CShape, so sharing a base is not enough to be of its kind.
    EXPECT_FALSE(object.IsKindOf(RUNTIME_CLASS(CAbstractShape)));
    EXPECT_FALSE(CShape().IsKindOf(RUNTIME_CLASS(CSquare)));
    EXPECT_TRUE(CShape().IsSerializable());
    // Being serializable belongs to the class itself: CSquare derives from the serial CShape but
    // declares only DYNCREATE.
    EXPECT_FALSE(square.IsSerializable());
    EXPECT_EQ(RUNTIME_CLASS(CShape)->m_wSchema, 2u);
}

TEST(RuntimeClass, CreatesObjectsByName) {
    CObject* made = CRuntimeClass::CreateObject("CSquare");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CSquare)));
    EXPECT_EQ(static_cast<CSquare*>(made)->sides, 4);
    // The object made by name belongs to the caller.
    delete made;

    EXPECT_EQ(CRuntimeClass::FromName("CShape"), RUNTIME_CLASS(CShape));
    EXPECT_EQ(CRuntimeClass::FromName("CStringArray"), RUNTIME_CLASS(CStringArray));
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
    // A null name gives null just as an unknown one does.
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("CAbstractShape"), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("CNoSuchClass"), nullptr);
}

TEST(Exceptions, AreFrameworkObjectsWithMessages) {
    try {
        AfxThrowFileException(CFileException::fileNotFound, ENOENT, "data.grd");
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
        char text[64];
        // Starts at a value other than the expected 0, so the check below proves that the call
        // wrote it.
        UINT help = 99;
        EXPECT_TRUE(e->GetErrorMessage(text, sizeof text, &help));
        EXPECT_STREQ(text, "data.grd was not found.");
        EXPECT_EQ(help, 0u);
        // A short buffer gets a terminated cut.
        EXPECT_TRUE(e->GetErrorMessage(text, 5));
        // Five bytes hold four characters and the terminator.
        EXPECT_STREQ(text, "data");
        // A caught framework exception is a heap object, released through Delete by whoever
        // handles it.
        e->Delete();
    }
    EXPECT_FALSE(CUserException().GetErrorMessage(nullptr, 0));
    EXPECT_EQ(mfctest::ThrownClass(AfxThrowUserException), RUNTIME_CLASS(CUserException));
    EXPECT_EQ(mfctest::ThrownClass(AfxThrowMemoryException), RUNTIME_CLASS(CMemoryException));

    // One made on the stack outlives Delete.
    CArchiveException onStack(CArchiveException::badClass, "a.lbt");
    // With the flag cleared Delete leaves the object alone, so its cause can still be read
    // afterwards.
    onStack.m_bAutoDelete = FALSE;
    onStack.Delete();
    EXPECT_EQ(onStack.m_cause, CArchiveException::badClass);
}

TEST(Exceptions, FileCausesComeFromErrno) {
    const struct {
        int error;
        int cause;
    } cases[] = {
        {ENOENT, CFileException::fileNotFound},    {ENOTDIR, CFileException::badPath},
        {EACCES, CFileException::accessDenied},    {EMFILE, CFileException::tooManyOpenFiles},
        {ENOSPC, CFileException::diskFull},        {EIO, CFileException::hardIO},
        {EBADF, CFileException::invalidFile},      {ESPIPE, CFileException::badSeek},
        {EXDEV, CFileException::genericException},
    };
    // EXDEV is the last row and stands for an error without a cause of its own, which becomes
    // genericException.
    for (const auto& c : cases)
        EXPECT_EQ(CFileException::ErrnoToException(c.error), c.cause) << std::strerror(c.error);
}

} // namespace
