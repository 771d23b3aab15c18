/*
 * Builds a panel class's published property list by picking names from three inherited lists and
 * adding one object property of its own, Bevel.
 */
#include "ZelPanel.h"

IMPLEMENT_CLASS_PROPS(TZelPanel, TZelCustomPanel)

std::vector<TPropInfo> TZelPanel::PublishedProps() {
  auto props = ControlProps({"Align", "Caption", "Color", "DragCursor", "DragMode", "Enabled", "Font",
                             "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint",
                             "Visible", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag",
                             "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize", "OnStartDrag"});
  auto panel = PanelProps({"Alignment"});
  auto win = WinControlProps({"Ctl3D", "ParentCtl3D", "TabOrder", "TabStop", "OnEnter", "OnExit"});
  props.insert(props.end(), panel.begin(), panel.end());
  // Bevel is an object property reached through its own getter and setter, so it is pushed singly
  // between the Alignment and window groups.
  props.push_back(published::Object<TZelPanel>("Bevel", &TZelPanel::GetBevel, &TZelPanel::SetBevel));
  props.insert(props.end(), win.begin(), win.end());
  return props;
}

void RegisterZelPanel() { RegisterClass<TZelPanel>(); }
