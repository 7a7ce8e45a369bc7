// Linked into the record build only: before the program starts, the browser test's files are
// written to the page's file system and its environment variables set, from window.recordrun
// ({ files: { path: base64 }, env: { NAME: value } }). Plain old JavaScript: emcc's optimiser
// reads this file.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var run = window['recordrun'] || { files: {}, env: {} };
  Object.keys(run.files).forEach(function (path) {
    var text = atob(run.files[path]);
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    FS.mkdirTree(PATH.dirname(path));
    FS.writeFile(path, bytes);
  });
  Object.keys(run.env).forEach(function (name) {
    ENV[name] = String(run.env[name]);
  });
});
