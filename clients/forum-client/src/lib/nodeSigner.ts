// The node-held identity as signer now comes from the runtime.
export { useNodeSigned } from 'korvalent-frontend';
