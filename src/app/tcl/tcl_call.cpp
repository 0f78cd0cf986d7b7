/*
 * Wraps each word in a Tcl object, evaluates them as one command at global level, and hands back
 * the interpreter's result as a string or as a TclError.
 */
#include "app/tcl_call.h"

namespace vorlo {

std::string tcl_call(Tcl_Interp* interp, const std::vector<std::string_view>& words) {
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (auto word : words) {
        Tcl_Obj* obj = Tcl_NewStringObj(word.data(), static_cast<int>(word.size()));
        // Our own reference keeps each word alive through the evaluation; all are released before
        // a failure can throw.
        Tcl_IncrRefCount(obj);
        objv.push_back(obj);
    }
    const int code = Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj* obj : objv) Tcl_DecrRefCount(obj);
    std::string result = Tcl_GetStringResult(interp);
    if (code != TCL_OK) throw TclError(result);
    return result;
}

}  // namespace vorlo
