/*
 * Sets up the visual script language and its classes at start-up and takes the language out of the
 * script server at shutdown, with one pointer carrying it from the first call to the second.
 */
#include "modules/visual_script/register_types.h"

#include "core/object_type_db.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_nodes.h"

static VisualScriptLanguage *visual_script_language = nullptr;

void register_visual_script_types() {
	visual_script_language = memnew(VisualScriptLanguage);
	ScriptServer::register_language(visual_script_language);

	ObjectTypeDB::register_type<VisualScript>();
	VisualScript::register_custom_data_to_otdb(); // ".vs": binary visual scripts
	ObjectTypeDB::register_virtual_type<VisualScriptNode>();
	ObjectTypeDB::register_type<VisualScriptFunctionState>();
	register_visual_script_nodes();
}

void unregister_visual_script_types() {
	// Null before registration and after the first unregister call, so a repeated call does
	// nothing.
	if (visual_script_language) {
		ScriptServer::unregister_language(visual_script_language);
		memdelete(visual_script_language);
		visual_script_language = nullptr;
	}
}
