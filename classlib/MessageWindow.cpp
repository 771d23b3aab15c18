#include "MessageWindow.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "CallbackGuard.h"
#include "Exceptions.h"
#include "SyncObjs.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// ---- Hidden message windows ----------------------------------------------------------

struct TUtilWindow {
  TWndMethod Method;
  int Depth = 0;        // calls of Method in progress
  bool Doomed = false;  // deallocated while in use: the last call out deletes it
};

const char utilWindowClass[] = "TPUtilWindow";

LRESULT CALLBACK UtilWindowProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* data = reinterpret_cast<TUtilWindow*>(GetWindowLongPtrA(Window, GWLP_USERDATA));
  if (!data || data->Doomed) return DefWindowProcA(Window, Msg, WParam, LParam);
  TMessage message{Msg, WParam, LParam, 0};
  ++data->Depth;
  GuardedCall([&] { data->Method(message); });
  if (Msg == WM_NCDESTROY) {
    // Destroyed without DeallocateHWnd (by DestroyWindow or with its thread).
    SetWindowLongPtrA(Window, GWLP_USERDATA, 0);
    data->Doomed = true;
  }
  if (--data->Depth == 0 && data->Doomed) delete data;
  return message.Result;
}

void RegisterUtilWindowClass() {
  static const bool registered = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = UtilWindowProc;
    wc.hInstance = ThisModule();
    wc.lpszClassName = utilWindowClass;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) throw EOutOfResources("Cannot register the hidden window class");
}

// ---- Per-instance window procedures ---------------------------------------------------

struct TThunkSlot;

struct TObjectInstance {
  TWndMethod Method;
  TThunkSlot* Slot = nullptr;  // the code that calls it
  int Depth = 0;        // calls of Method in progress
  bool Doomed = false;  // freed while in use: the last call out releases it
};

void ReleaseInstance(TObjectInstance* Instance);

#if defined(__x86_64__)
LRESULT ObjectInstanceProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam, TObjectInstance* Instance) {
#else
LRESULT __stdcall ObjectInstanceProc(TObjectInstance* Instance, HWND Window, UINT Msg, WPARAM WParam,
                                     LPARAM LParam) {
#endif
  if (Instance->Doomed) return DefWindowProcA(Window, Msg, WParam, LParam);
  TMessage message{Msg, WParam, LParam, 0};
  ++Instance->Depth;
  GuardedCall([&] { Instance->Method(message); });
  if (--Instance->Depth == 0 && Instance->Doomed) ReleaseInstance(Instance);
  return message.Result;
}

#pragma pack(push, 1)
#if defined(__x86_64__)
// Builds a frame with the instance as fifth argument and calls the dispatcher:
//   sub rsp,38h / mov rax,instance / mov [rsp+20h],rax / mov rax,proc / call rax /
//   add rsp,38h / ret
struct TThunk {
  uint8_t SubRsp[4];
  uint8_t MovRaxInstance[2];
  uint64_t Instance;
  uint8_t StoreArg5[5];
  uint8_t MovRaxProc[2];
  uint64_t Proc;
  uint8_t CallRax[2];
  uint8_t AddRsp[4];
  uint8_t Ret;

  void Fill(TObjectInstance* AInstance) {
    static const uint8_t sub[4] = {0x48, 0x83, 0xEC, 0x38}, store[5] = {0x48, 0x89, 0x44, 0x24, 0x20},
                         add[4] = {0x48, 0x83, 0xC4, 0x38};
    std::memcpy(SubRsp, sub, 4);
    MovRaxInstance[0] = 0x48, MovRaxInstance[1] = 0xB8;
    Instance = reinterpret_cast<uint64_t>(AInstance);
    std::memcpy(StoreArg5, store, 5);
    MovRaxProc[0] = 0x48, MovRaxProc[1] = 0xB8;
    Proc = reinterpret_cast<uint64_t>(&ObjectInstanceProc);
    CallRax[0] = 0xFF, CallRax[1] = 0xD0;
    std::memcpy(AddRsp, add, 4);
    Ret = 0xC3;
  }
};
#else
// Slips the instance in front of the stdcall arguments and jumps to the dispatcher,
// which pops the extra argument on return:
//   pop eax / push instance / push eax / mov eax,proc / jmp eax
// It leaves no frame: the dispatcher returns straight to the system, and stack walks
// see it called from there, so no unwind data is needed.
struct TThunk {
  uint8_t PopEax;
  uint8_t PushImm;
  uint32_t Instance;
  uint8_t PushEax;
  uint8_t MovEax;
  uint32_t Proc;
  uint8_t JmpEax[2];

  void Fill(TObjectInstance* AInstance) {
    PopEax = 0x58;
    PushImm = 0x68;
    Instance = reinterpret_cast<uint32_t>(AInstance);
    PushEax = 0x50;
    MovEax = 0xB8;
    Proc = reinterpret_cast<uint32_t>(&ObjectInstanceProc);
    JmpEax[0] = 0xFF, JmpEax[1] = 0xE0;
  }
};
#endif
#pragma pack(pop)

struct TThunkSlot {
  TThunk Code;
  TObjectInstance* Owner;  // nullptr while the slot is free
  TThunkSlot* NextFree;
};
static_assert(sizeof(TThunkSlot) <= 64);

#if defined(__x86_64__)
constexpr size_t SlotsPerPage = 4096 / sizeof(TThunkSlot) - 1;  // the last holds the unwind record
#else
constexpr size_t SlotsPerPage = 4096 / sizeof(TThunkSlot);
#endif

// Pages of executable memory carved into thunk slots; pages are kept for the life of
// the program and freed slots reused.
struct TThunkPool {
  TCriticalSection Lock;
  TThunkSlot* FreeList = nullptr;
  std::vector<TThunkSlot*> Pages;
#if defined(__x86_64__)
  std::list<std::vector<RUNTIME_FUNCTION>> Tables;  // registered: never moved or freed
#endif

  void Describe(TThunkSlot* Page);

  TThunkSlot* Take() {
    TLockGuard guard(Lock);
    if (!FreeList) {
      const SIZE_T pageSize = 4096;
      auto* page = static_cast<TThunkSlot*>(
          VirtualAlloc(nullptr, pageSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
      if (!page) throw EOutOfMemory("Out of memory for window procedure instances");
      Pages.push_back(page);
      const size_t count = SlotsPerPage;
      Describe(page);
      for (size_t i = count; i-- > 0;) {
        page[i].Owner = nullptr;
        page[i].NextFree = FreeList;
        FreeList = &page[i];
      }
    }
    TThunkSlot* slot = FreeList;
    FreeList = slot->NextFree;
    return slot;
  }

  void Give(TThunkSlot* Slot) {
    TLockGuard guard(Lock);
    Slot->Owner = nullptr;
    Slot->NextFree = FreeList;
    FreeList = Slot;
  }

  // Whether p is a slot in use that has not been freed yet.
  bool InUse(const void* P) {
    TLockGuard guard(Lock);
    for (TThunkSlot* page : Pages) {
      const auto* b = reinterpret_cast<const uint8_t*>(page);
      const auto* q = static_cast<const uint8_t*>(P);
      if (q >= b && q < b + SlotsPerPage * sizeof(TThunkSlot) && (q - b) % sizeof(TThunkSlot) == 0) {
        const TObjectInstance* owner = static_cast<const TThunkSlot*>(P)->Owner;
        return owner && !owner->Doomed;
      }
    }
    return false;
  }
};

#if defined(__x86_64__)
// Stack walks (exceptions of the system, debuggers) need to know the thunk's frame:
// every slot of a page is described by one unwind record kept in the page's last slot.
void TThunkPool::Describe(TThunkSlot* Page) {
  static const uint8_t unwind[8] = {
      0x01,        // version 1, no flags
      4,           // prologue size: sub rsp,38h
      1,           // one unwind code
      0,           // no frame register
      4, 0x62,     // at offset 4: UWOP_ALLOC_SMALL of (6 + 1) * 8 bytes
      0, 0};
  auto* base = reinterpret_cast<uint8_t*>(Page);
  const DWORD unwindOffset = DWORD(SlotsPerPage * sizeof(TThunkSlot));
  std::memcpy(base + unwindOffset, unwind, sizeof unwind);
  Tables.emplace_back(SlotsPerPage);
  std::vector<RUNTIME_FUNCTION>& table = Tables.back();
  for (size_t i = 0; i < SlotsPerPage; ++i) {
    table[i].BeginAddress = DWORD(i * sizeof(TThunkSlot));
    table[i].EndAddress = DWORD(i * sizeof(TThunkSlot) + sizeof(TThunk));
    table[i].UnwindData = unwindOffset;
  }
  RtlAddFunctionTable(table.data(), DWORD(table.size()), reinterpret_cast<DWORD64>(base));
}
#else
void TThunkPool::Describe(TThunkSlot*) {}
#endif

TThunkPool& Pool() {
  static TThunkPool pool;
  return pool;
}

void ReleaseInstance(TObjectInstance* Instance) {
  TThunkSlot* slot = Instance->Slot;
  delete Instance;
  Pool().Give(slot);
}

}  // namespace

HWND AllocateHWnd(TWndMethod Method) {
  RegisterUtilWindowClass();
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, utilWindowClass, "", WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, ThisModule(), nullptr);
  if (!window)
    throw EOutOfResources("Cannot create a hidden window (error " + std::to_string(GetLastError()) +
                          ")");
  if (Method) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TUtilWindow{std::move(Method)}));
  return window;
}

void DeallocateHWnd(HWND Window) {
  if (!Window) return;
  auto* data = reinterpret_cast<TUtilWindow*>(GetWindowLongPtrA(Window, GWLP_USERDATA));
  SetWindowLongPtrA(Window, GWLP_USERDATA, 0);
  DestroyWindow(Window);
  if (data) {
    data->Doomed = true;
    if (data->Depth == 0) delete data;
  }
}

WNDPROC MakeObjectInstance(TWndMethod Method) {
  auto* instance = new TObjectInstance{std::move(Method)};
  TThunkSlot* slot;
  try {
    slot = Pool().Take();
  } catch (...) {
    delete instance;
    throw;
  }
  slot->Code.Fill(instance);
  slot->Owner = instance;
  instance->Slot = slot;
  FlushInstructionCache(GetCurrentProcess(), slot, sizeof(TThunkSlot));
  return reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(slot));
}

void FreeObjectInstance(WNDPROC Instance) {
  if (!Instance) return;
  void* p = reinterpret_cast<void*>(Instance);
  if (!Pool().InUse(p)) throw EInvalidPointer("Not a window procedure instance in use");
  TObjectInstance* owner = static_cast<TThunkSlot*>(p)->Owner;
  owner->Doomed = true;
  // Freed from inside its own call (a subclasser unhooking on WM_NCDESTROY): the method
  // and the slot's code are still running, and go when that call returns.
  if (owner->Depth == 0) ReleaseInstance(owner);
}

