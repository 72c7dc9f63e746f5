// Runs the Khronos glTF validator over glTF files and folders of them.
//   node validate.js <validator node_modules folder> <file or folder>...
// Prints one line per file: "<path> errors=N warnings=N", then each error message.
// Exits 1 when any file has an error, 2 on bad use.
'use strict';
const fs = require('fs');
const path = require('path');

if (process.argv.length < 4) {
  console.error('usage: node validate.js <node_modules folder> <file or folder>...');
  process.exit(2);
}
const validator = require(path.resolve(process.argv[2], 'gltf-validator'));

function collect(target, out) {
  const stat = fs.statSync(target);
  if (stat.isDirectory()) {
    for (const name of fs.readdirSync(target).sort()) collect(path.join(target, name), out);
  } else if (/\.(glb|gltf)$/.test(target)) {
    out.push(target);
  }
}

async function main() {
  const files = [];
  for (const target of process.argv.slice(3)) collect(target, files);
  let failed = false;
  for (const file of files) {
    const folder = path.dirname(file);
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
      uri: path.basename(file),
      maxIssues: 100,
      externalResourceFunction: (uri) => new Promise((resolve, reject) => {
        const resolved = path.resolve(folder, decodeURIComponent(uri));
        if (!resolved.startsWith(path.resolve(folder) + path.sep)) {
          reject(new Error('outside the model folder: ' + uri));
          return;
        }
        fs.readFile(resolved, (err, data) => (err ? reject(err) : resolve(new Uint8Array(data))));
      }),
    });
    const issues = report.issues;
    console.log(`${file} errors=${issues.numErrors} warnings=${issues.numWarnings}`);
    for (const message of issues.messages) {
      if (message.severity === 0) {
        console.log(`  ${message.code} ${message.pointer || ''} ${message.message}`);
      }
    }
    if (issues.numErrors > 0) failed = true;
  }
  if (files.length === 0) {
    console.log('no glTF files found');
    failed = true;
  }
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : String(error));
  process.exit(1);
});
