// Validates a CycloneDX 1.6 JSON document against CycloneDX's own JSON schema, with the
// validator of the CycloneDX JavaScript library (npm @cyclonedx/cyclonedx-library, with ajv):
//   NODE_PATH=TOOLS/node_modules node validate_sbom.cjs FILE
// scripts/install-deps.sh installs the library into ~/.cache/sorvane/sbom-tools.
"use strict";
const fs = require("fs");
const { Spec, Validation } = require("@cyclonedx/cyclonedx-library");

async function main(file) {
    const validator = new Validation.JsonStrictValidator(Spec.Version.v1dot6);
    const errors = await validator.validate(fs.readFileSync(file, "utf8"));
    if (errors === null) {
        console.log(`validate_sbom: ${file} is valid CycloneDX 1.6`);
        return 0;
    }
    console.error(`validate_sbom: ${file} is not valid CycloneDX 1.6:`);
    console.error(JSON.stringify(errors, null, 2));
    return 1;
}

main(process.argv[2]).then((status) => process.exit(status), (error) => {
    console.error(`validate_sbom: ${error}`);
    process.exit(1);
});
