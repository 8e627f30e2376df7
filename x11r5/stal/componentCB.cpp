// componentCB.cpp - the actions of the Components window (window 4):
// create, modify, rename, reassign, recreate, link, unlink and delete
// components; open a defect, a feature, an access or notification entry
// for the selected component; show details and process configurations;
// open the related lists of the selected components, the defects and
// features also by state.
#include <string>

#include "actions.h"
#include "actionkit.h"

Widget componentCreateW = nullptr;
Widget componentDefectCreateW = nullptr;
Widget componentFeatureCreateW = nullptr;
Widget componentAccessCreateW = nullptr;
Widget componentNotifyCreateW = nullptr;

namespace {

constexpr int COMPONENT_WINDOW = 4;

// The Components row with its flag literal, preset with key 1.
constexpr FieldRow componentsRow(const char *flag) { return {731, flag, 4096, 32, false, false, true, 0, nullptr, 1}; }
constexpr FieldRow PARENT_ROW = {749, " -parent ", COMPONENT_NAME_LIMIT, 32, true, false, true, 0, nullptr, 0};

// A new field dialog of the Components window with the stem "Component ".
Widget componentDialog(int title, int help, const FieldRow *rows, int count, Widget parent, char **keys) {
    DialogSpec s = {"Component ", title, parent, COMPONENT_WINDOW, dialog_type1_OK, cancelCB, 0, false, help};
    return open_field_dialog(s, rows, count, keys);
}

// Opens the kept create dialog of another kind preset with the one
// selected component; a dialog built here is forgotten when destroyed.
Widget otherCreate(Widget parent, char **keys, Widget *kept, CreateBuilder builder, int help) {
    return kept_create_box(parent, keys, COMPONENT_WINDOW, 0, 0, kept, builder, help);
}

// Opens target filtered by the selected components with tail.
void related(int target, const char *tail) {
    char buffer[4096] = "";
    show_query_window(COMPONENT_WINDOW, target, buffer, "compName", tail, 0);
}

}  // namespace

// Actions > Create...: the kept Create Components dialog.
Widget component_create(Widget parent, char **keys) {
    if (componentCreateW) {
        XtManageChild(componentCreateW);
        return componentCreateW;
    }
    static const FieldRow rows[] = {
        componentsRow(" -create "),
        PARENT_ROW,
        {751, " -process ", PROCESS_NAME_LIMIT, 16, true, false, true, 716, comprocess_import, 0},
        {742, " -owner ", LOGIN_NAME_LIMIT, 16, true, false, false, 714, user_import, 0},
        columnTextRow({733, " -description ", 0, 32, false, true, false, 0, nullptr, 0}, COLTEXT_DESCRIPTION),
    };
    DialogSpec s = {"Component ", 472, parent, COMPONENT_WINDOW, dialog_type1_OK, unmanageCB, 0, true, 361};
    return keep_dialog(open_field_dialog(s, rows, 5, keys), &componentCreateW);
}

// Modify > Properties...
Widget component_modify(Widget parent, char **keys) {
    static const FieldRow rows[] = {
        componentsRow(" -modify "),
        {751, " -process ", PROCESS_NAME_LIMIT, 16, true, false, false, 716, comprocess_import, 0},
        columnTextRow({733, " -description ", 0, 32, false, true, false, 0, nullptr, 0}, COLTEXT_DESCRIPTION),
    };
    return componentDialog(473, 370, rows, 3, parent, keys);
}

// Modify > Name...: one dialog per selected component.
Widget component_rename(Widget parent, char **keys) {
    static const FieldRow rows[] = {
        {729, " -modify ", COMPONENT_NAME_LIMIT, 32, true, false, true, 0, nullptr, 1},
        {748, " -name ", COMPONENT_NAME_LIMIT, 32, true, false, true, 0, nullptr, 0},
    };
    return componentDialog(474, 371, rows, 2, parent, keys);
}

// Modify > Owner...
Widget component_reassign_owner(Widget parent, char **keys) {
    static const FieldRow rows[] = {
        componentsRow(" -modify "),
        {743, " -owner ", LOGIN_NAME_LIMIT, 16, true, false, true, 714, user_import, 0},
    };
    return componentDialog(478, 372, rows, 2, parent, keys);
}

// Actions > Recreate...
Widget component_recreate(Widget parent, char **keys) {
    static const FieldRow rows[] = {componentsRow(" -recreate "), PARENT_ROW};
    return componentDialog(475, 364, rows, 2, parent, keys);
}

// Actions > Link...
Widget component_link(Widget parent, char **keys) {
    static const FieldRow rows[] = {componentsRow(" -link "), PARENT_ROW};
    return componentDialog(476, 362, rows, 2, parent, keys);
}

// Actions > Unlink...
Widget component_unlink(Widget parent, char **keys) {
    static const FieldRow rows[] = {componentsRow(" -unlink "), PARENT_ROW};
    return componentDialog(477, 363, rows, 2, parent, keys);
}

// Actions > Delete...
Widget component_delete(Widget parent, char **keys) {
    static const FieldRow rows[] = {componentsRow(" -delete ")};
    return componentDialog(479, 365, rows, 1, parent, keys);
}

// Actions > Open Defect...
Widget component_defect_create(Widget parent, char **keys) {
    return otherCreate(parent, keys, &componentDefectCreateW, build_create_defect_box, 366);
}

// Actions > Open Feature...
Widget component_feature_create(Widget parent, char **keys) {
    return otherCreate(parent, keys, &componentFeatureCreateW, build_create_feature_box, 367);
}

// Actions > Add Access...
Widget component_access_create(Widget parent, char **keys) {
    return otherCreate(parent, keys, &componentAccessCreateW, build_create_access_box, 368);
}

// Actions > Add Notification...
Widget component_notify_create(Widget parent, char **keys) {
    return otherCreate(parent, keys, &componentNotifyCreateW, build_create_notify_box, 369);
}

// Show > Details: each selected component's details in the Information
// window; without a selection a dialog of component names.
Widget component_show_details(Widget parent, char **keys) {
    if (anySelection(COMPONENT_WINDOW)) {
        show_action(parent, &xlumen.selection[COMPONENT_WINDOW].head, fillComponentTemplate);
        return nullptr;
    }
    static const FieldRow rows[] = {{731, " -view ", 4096, 32, false, false, true, 0, nullptr, 0}};
    DialogSpec s = {"Component -long ", 480, parent, COMPONENT_WINDOW, dialog_type1_OK, cancelCB, 1, false, 373};
    return open_field_dialog(s, rows, 1, keys);
}

// Show > Process Configurations: as Details, with the process commands.
Widget component_show_process(Widget parent, char **keys) {
    if (anySelection(COMPONENT_WINDOW)) {
        show_action(parent, &xlumen.selection[COMPONENT_WINDOW].head, fillComponentProcessTemplate);
        return nullptr;
    }
    static const FieldRow rows[] = {{731, " -view ", 4096, 32, false, false, true, 0, nullptr, 0}};
    DialogSpec s = {"Component -processInfo ", 481, parent, COMPONENT_WINDOW, dialog_type1_OK, cancelCB, 1, false,
                    374};
    return open_field_dialog(s, rows, 1, keys);
}

// Show > Access Lists...
void component_show_access_lists(Widget, XtPointer, XtPointer) {
    related(0, "order by compName, userLogin, authorityName");
}
// Show > Notification Lists...
void component_show_notify_lists(Widget, XtPointer, XtPointer) {
    related(13, "order by compName, userLogin, interestName");
}
// Show > Defects > All...
void component_show_defects(Widget, XtPointer, XtPointer) { related(5, "order by name, compName, state"); }
// Show > Features > All...
void component_show_features(Widget, XtPointer, XtPointer) { related(6, "order by name, compName, state"); }
// Show > Files...
void component_show_files(Widget, XtPointer, XtPointer) { related(8, "order by nuPathName, releaseName, compName"); }
// Show > Releases...
void component_show_releases(Widget, XtPointer, XtPointer) { related(14, "order by name, compName, userLogin"); }

// The defects of the selected components in one state.
void component_show_defect_state(const char *state) {
    related(5, (std::string(" and state = '") + state + "' order by name").c_str());
}

// The features of the selected components in one state.
void component_show_feature_state(const char *state) {
    related(6, (std::string(" and state = '") + state + "' order by name").c_str());
}

#define STATE_ACTIONS(word)                                                                              \
    void component_show_defect_##word(Widget, XtPointer, XtPointer) { component_show_defect_state(#word); } \
    void component_show_feature_##word(Widget, XtPointer, XtPointer) { component_show_feature_state(#word); }
// Show > Defects and Show > Features, one item per state.
STATE_ACTIONS(open)
STATE_ACTIONS(design)
STATE_ACTIONS(size)
STATE_ACTIONS(review)
STATE_ACTIONS(working)
STATE_ACTIONS(verify)
STATE_ACTIONS(returned)
STATE_ACTIONS(canceled)
STATE_ACTIONS(closed)

