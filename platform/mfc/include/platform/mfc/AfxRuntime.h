// CObject, the root of the framework's classes, and the run-time class
// records that let a program ask an object for its class, test derivation and
// create an object from its class name.
//
//     class CShape : public CObject { DECLARE_SERIAL(CShape) ... };
//     IMPLEMENT_SERIAL(CShape, CObject, 1)
//
// Classes are registered by name while their module is loaded, so a name
// read from a file finds the class of any loaded library.
#pragma once

#include <platform/mfc/AfxTypes.h>

namespace plat {

class CObject;
class CArchive;

struct PLATFORM_MFC_API CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; // 0xFFFF for a class that is not serializable
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* m_pBaseClass;

    // A new object of the class, or null when the class cannot be created
    // dynamically; a failed allocation throws CMemoryException.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The registered class of that name, or null.
    static CRuntimeClass* FromName(const char* lpszClassName);
    // A new object of the named class, or null when there is none or it
    // cannot be created.
    static CObject* CreateObject(const char* lpszClassName);
};

// Keeps a class in the registry while its module is loaded; the IMPLEMENT_
// macros define one per class.
class PLATFORM_MFC_API AFX_CLASSINIT {
public:
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
    ~AFX_CLASSINIT();
    AFX_CLASSINIT(const AFX_CLASSINIT&) = delete;
    AFX_CLASSINIT& operator=(const AFX_CLASSINIT&) = delete;

private:
    CRuntimeClass* m_pClass;
};

class PLATFORM_MFC_API CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const {}

    BOOL IsSerializable() const;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    static CRuntimeClass classCObject;

protected:
    CObject() = default;
    // Derived classes decide whether they copy; CObject itself holds nothing.
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

} // namespace plat

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// The declaration the macros add is virtual without "override", so a class
// that marks none of its overrides stays quiet; one that marks the others
// gets no complaint about this one either.
#if defined(__clang__)
#define AFX_OVERRIDE_QUIET_BEGIN                                                                             \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Winconsistent-missing-override\"")
#define AFX_OVERRIDE_QUIET_END _Pragma("clang diagnostic pop")
#else
#define AFX_OVERRIDE_QUIET_BEGIN
#define AFX_OVERRIDE_QUIET_END
#endif

#define DECLARE_DYNAMIC(class_name)                                                                          \
public:                                                                                                      \
    static ::plat::CRuntimeClass class##class_name;                                                          \
    AFX_OVERRIDE_QUIET_BEGIN                                                                                 \
    virtual ::plat::CRuntimeClass* GetRuntimeClass() const;                                                  \
    AFX_OVERRIDE_QUIET_END

#define DECLARE_DYNCREATE(class_name)                                                                        \
    DECLARE_DYNAMIC(class_name)                                                                              \
    static ::plat::CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                                 \
    ::plat::CRuntimeClass class_name::class##class_name = {#class_name, int(sizeof(class_name)), wSchema,    \
                                                           pfnNew, RUNTIME_CLASS(base_class_name)};          \
    ::plat::CRuntimeClass* class_name::GetRuntimeClass() const {                                             \
        return RUNTIME_CLASS(class_name);                                                                    \
    }                                                                                                        \
    static const ::plat::AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                       \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                     \
    ::plat::CObject* class_name::CreateObject() {                                                            \
        return new class_name;                                                                               \
    }                                                                                                        \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                               \
    ::plat::CObject* class_name::CreateObject() {                                                            \
        return new class_name;                                                                               \
    }                                                                                                        \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)
