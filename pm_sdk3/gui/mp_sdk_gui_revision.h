#pragma once
// Which revision of the GUI framework a module is compiled against. The framework library is
// built once per revision, and each build defines exactly one of these for its users:
//   PmSdk3::gui          MP_GUI_CURRENT_REVISION   (the current revision)
//   PmSdk3::gui_earlier  MP_GUI_EARLIER_REVISION   (the earlier one: fewer host links, graphics
//                                                   up to IMpGraphics2, initialize-once check)
// A module picks one by linking that target.

#if defined(MP_GUI_CURRENT_REVISION) && defined(MP_GUI_EARLIER_REVISION)
#error "a module links one GUI framework revision: PmSdk3::gui or PmSdk3::gui_earlier, not both"
#elif !defined(MP_GUI_CURRENT_REVISION) && !defined(MP_GUI_EARLIER_REVISION)
#error "link PmSdk3::gui (current revision) or PmSdk3::gui_earlier to use the GUI framework"
#endif

#if defined(MP_GUI_EARLIER_REVISION)
#define MP_GUI_EARLIER 1
#else
#define MP_GUI_EARLIER 0
#endif
